/*
 * Recognises the sync words of DTS data and decodes the few header fields that give a length, a
 * sample count and a rate. SyncAt looks first; its answer tells the caller whether ParseCoreHeader
 * or SubstreamBytes fits the same bytes. Both read through BitReader strictly in header order,
 * since the position of a field follows from the widths before it.
 */
#include "dts_frame.h"

namespace korvane::tools {

namespace {

// Reads big-endian bit fields from a byte array.
class BitReader {
  public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Takes the most significant bit first: from a byte A5h, read(3) gives binary 101, which is 5.
    // Bits past the end read as 0 without touching memory. The result has room for 32 bits at
    // most.
    uint32_t read(int bits) {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++position_) {
            const size_t byte = position_ / 8;
            const int bit = byte < size_ ? (data_[byte] >> (7 - position_ % 8)) & 1 : 0;
            value = (value << 1) | uint32_t(bit);
        }
        return value;
    }
    void skip(int bits) { position_ += size_t(bits); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// SFREQ, TS 102 114 table 5-5; 0 marks an unused code.
constexpr int kSampleRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                  44100, 0,    0,     12000, 24000, 48000, 0,     0};

}  // namespace

DtsSync SyncAt(const uint8_t* d, size_t size) {
    if (size < 6) {
        return DtsSync::kNone;
    }
    if (d[0] == 0x7F && d[1] == 0xFE && d[2] == 0x80 && d[3] == 0x01) {
        return DtsSync::kCore16Be;
    }
    if (d[0] == 0xFE && d[1] == 0x7F && d[2] == 0x01 && d[3] == 0x80) {
        return DtsSync::kCore16Le;
    }
    if ((d[0] == 0x1F && d[1] == 0xFF && d[2] == 0xE8 && d[3] == 0x00 && d[4] == 0x07 &&
         (d[5] & 0xF0) == 0xF0) ||
        (d[0] == 0xFF && d[1] == 0x1F && d[2] == 0x00 && d[3] == 0xE8 && (d[4] & 0xF0) == 0xF0 &&
         d[5] == 0x07)) {
        return DtsSync::kCore14;
    }
    if (d[0] == 0x64 && d[1] == 0x58 && d[2] == 0x20 && d[3] == 0x25) {
        return DtsSync::kSubstream;
    }
    return DtsSync::kNone;
}

std::optional<DtsCoreHeader> ParseCoreHeader(const uint8_t* data, size_t size, DtsSync sync) {
    if (size < 16 || (sync != DtsSync::kCore16Be && sync != DtsSync::kCore16Le)) {
        return std::nullopt;
    }
    // A big-endian copy lets one sequence of fields serve both word orders; i ^ 1 turns 0, 1, 2, 3
    // into 1, 0, 3, 2.
    uint8_t header[16];
    for (size_t i = 0; i < 16; ++i) {
        // The little-endian form swaps the bytes of every 16-bit word.
        header[i] = sync == DtsSync::kCore16Le ? data[i ^ 1] : data[i];
    }
    BitReader bits(header, sizeof header);
    bits.skip(32);  // SYNC
    bits.skip(1);   // FTYPE
    bits.skip(5);   // SHORT
    bits.skip(1);   // CPF
    const uint32_t nblks = bits.read(7);
    const uint32_t fsize = bits.read(14);
    bits.skip(6);  // AMODE
    const uint32_t sfreq = bits.read(4);
    if (nblks < 5 || fsize < 95) {
        return std::nullopt;
    }
    DtsCoreHeader parsed;
    // FSIZE 2011 and NBLKS 15 give a frame of 2012 bytes with 512 samples.
    parsed.frameBytes = int(fsize) + 1;
    parsed.samples = int(nblks + 1) * 32;
    parsed.sampleRate = kSampleRates[sfreq];
    return parsed;
}

size_t SubstreamBytes(const uint8_t* data, size_t size) {
    BitReader bits(data, size < 12 ? size : 12);
    bits.skip(32);  // SYNCEXTSSH
    bits.skip(8);   // UserDefinedBits
    bits.skip(2);   // nExtSSIndex
    const bool longHeader = bits.read(1) != 0;
    bits.skip(longHeader ? 12 : 8);  // nuExtSSHeaderSize
    // The added 1 keeps the result above 0, so a caller that steps by it advances.
    return size_t(bits.read(longHeader ? 20 : 16)) + 1;
}

}  // namespace korvane::tools
