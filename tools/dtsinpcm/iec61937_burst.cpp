/*
 * Packs one DTS frame into a stretch of 16-bit stereo PCM with as many sample frames as the DTS
 * frame has samples. AppendDtsBurst checks the fit first, then writes preamble, payload and zero
 * stuffing; when it returns false, out is unchanged.
 */
#include "iec61937_burst.h"

namespace korvane::tools {

namespace {

constexpr size_t kPreambleBytes = 8;

void PutWord(std::vector<uint8_t>& out, uint16_t word) {
    out.push_back(uint8_t(word & 0xFF));
    out.push_back(uint8_t(word >> 8));
}

}  // namespace

int DtsBurstType(int samples) {
    switch (samples) {
        case 512:
            return 11;
        case 1024:
            return 12;
        case 2048:
            return 13;
        default:
            return 0;
    }
}

bool AppendDtsBurst(const uint8_t* frame, size_t frameBytes, int samples, bool bigEndian,
                    std::vector<uint8_t>& out) {
    const int type = DtsBurstType(samples);
    // Two 16-bit channels per sample frame.
    const size_t period = size_t(samples) * 4;
    // Rounded up to whole words: 2013 bytes become 2014, the last one a zero.
    const size_t payloadBytes = (frameBytes + 1) & ~size_t(1);
    const bool bare = payloadBytes == period;
    if (type == 0 || (!bare && payloadBytes + kPreambleBytes > period)) {
        return false;
    }
    const size_t start = out.size();
    if (!bare) {
        PutWord(out, kIecPa);
        PutWord(out, kIecPb);
        PutWord(out, uint16_t(type));
        // The length leaves out the padding byte. The largest payload beside a preamble is 8192 -
        // 8 = 8184 bytes, or 65472 bits, which still fits in 16 bits.
        PutWord(out, uint16_t(frameBytes * 8));
    }
    for (size_t i = 0; i < payloadBytes; i += 2) {
        const uint8_t first = frame[i];
        const uint8_t second = i + 1 < frameBytes ? frame[i + 1] : 0;
        // Each word becomes one little-endian sample.
        out.push_back(bigEndian ? second : first);
        out.push_back(bigEndian ? first : second);
    }
    // For 2012 bytes and 512 samples, 28 zeros follow the 8 + 2012 bytes to reach 2048.
    out.resize(start + period, 0);
    return true;
}

}  // namespace korvane::tools
