/*
 * Builds the header of a 16-bit PCM WAV file and keeps its size fields right for audio whose
 * length is not known at the start. The WavFile constructor writes a header with both sizes set to
 * 0xFFFFFFFF and remembers where the data size sits. finish() overwrites both fields once the
 * total is known, then commits the file.
 */
#include "wav_file.h"

namespace korvane::tools {

namespace {

// Also the largest value a 32-bit size field can hold, so it serves as the limit in the
// comparisons below.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Speaker positions of the WAVEFORMATEXTENSIBLE dwChannelMask (Microsoft, ksmedia.h).
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCenter = 0x4, kLowFrequency = 0x8,
                   kBackLeft = 0x10, kBackRight = 0x20, kBackCenter = 0x100, kSideLeft = 0x200,
                   kSideRight = 0x400;

// Appends the low 16 bits, least significant byte first, whatever the host order: 0x1234 becomes
// 34 12. Higher bits are dropped.
void Put16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Le32(uint32_t value) {
    std::string out;
    Put32(out, value);
    return out;
}

}  // namespace

uint32_t SpeakerMask(int channels) {
    // 5.0 and 5.1 with side surrounds: the layouts that Blu-ray LPCM (and FFmpeg's pcm_bluray
    // encoder) carries, and how AC3 and DTS decoders report their surround pair.
    switch (channels) {
        case 1:
            return kFrontCenter;
        case 2:
            return kFrontLeft | kFrontRight;
        case 3:
            return kFrontLeft | kFrontRight | kFrontCenter;
        case 4:
            return kFrontLeft | kFrontRight | kBackLeft | kBackRight;
        case 5:
            return kFrontLeft | kFrontRight | kFrontCenter | kSideLeft | kSideRight;
        case 6:
            // Adds up to 0x60F: 0x1 + 0x2 + 0x4 + 0x8 + 0x200 + 0x400.
            return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kSideLeft | kSideRight;
        case 7:
            return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackCenter |
                   kSideLeft | kSideRight;
        case 8:
            return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft |
                   kBackRight | kSideLeft | kSideRight;
        default:
            // A mask of 0 assigns no speaker positions to the channels.
            return 0;
    }
}

std::string WavHeader(const PcmFormat& format, uint32_t dataBytes) {
    // The plain PCM format has no field for speaker positions, so more than two channels need the
    // extensible one.
    const bool extensible = format.channels > 2;
    // Bytes for one sample of every channel: 12 for six channels, which makes 576000 bytes per
    // second at 48000 Hz.
    const uint32_t blockAlign = uint32_t(format.channels) * 2;
    std::string fmt;
    Put16(fmt, extensible ? kFormatExtensible : kFormatPcm);
    Put16(fmt, uint32_t(format.channels));
    Put32(fmt, uint32_t(format.sampleRate));
    Put32(fmt, uint32_t(format.sampleRate) * blockAlign);
    Put16(fmt, blockAlign);
    Put16(fmt, 16);
    if (extensible) {
        Put16(fmt, 22);  // cbSize: the bytes that follow
        Put16(fmt, 16);  // wValidBitsPerSample
        Put32(fmt, SpeakerMask(format.channels));
        // KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71
        fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    }

    std::string header = "RIFF";
    // Everything after the RIFF size field: "WAVE", the two chunk headers, fmt and the audio.
    // Stereo without audio gives 4 + 8 + 16 + 8 = 36. The sum is 64-bit so that a large dataBytes
    // cannot wrap it.
    const uint64_t riffBytes = 4 + 8 + fmt.size() + 8 + uint64_t(dataBytes);
    Put32(header, dataBytes == kUnknownSize || riffBytes > kUnknownSize ? kUnknownSize
                                                                        : uint32_t(riffBytes));
    header += "WAVEfmt ";
    Put32(header, uint32_t(fmt.size()));
    header += fmt;
    header += "data";
    Put32(header, dataBytes);
    return header;
}

WavFile::WavFile(const std::string& path, const PcmFormat& format) : file_(path) {
    const std::string header = WavHeader(format, kUnknownSize);
    file_.write(header.data(), header.size());
    headerBytes_ = header.size();
    // The data size is the last field of the header: offset 40 of 44 bytes for stereo, 64 of 68
    // for the extensible form.
    dataSizeOffset_ = header.size() - 4;
}

void WavFile::finish() {
    const uint64_t data = dataBytes();
    // The RIFF size leaves out the "RIFF" tag and the size field itself, 8 bytes together.
    const uint64_t riff = file_.size() - 8;
    // Beyond the 32-bit limit both fields keep the 0xFFFFFFFF from the constructor instead of a
    // truncated size.
    if (riff <= kUnknownSize) {
        file_.writeAt(4, Le32(uint32_t(riff)).data(), 4);
        file_.writeAt(dataSizeOffset_, Le32(uint32_t(data)).data(), 4);
    }
    file_.commit();
}

}  // namespace korvane::tools
