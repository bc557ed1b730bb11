/*
 * Opens a RIFF/WAVE file, walks its chunks up to the sample data and then hands out whole sample
 * frames. The constructor leaves the file at the first sample with the byte count in remaining_,
 * and read() goes on from there, lowering that count. A file that is not 16-bit PCM, or has no
 * format chunk before its data, is refused with an exception.
 */
#include "input/reader_wav.h"

#include <cerrno>
#include <cstring>

#include "mux_error.h"

namespace tsmuxer {

namespace {
uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first, as 0x80 or more shifted by 24 would not fit an int.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
}  // namespace

WavReader::WavReader(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        throw MuxError("cannot open \"" + path + "\": " + std::strerror(errno));
    }
    uint8_t header[12];
    if (std::fread(header, 1, 12, file_) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        // The destructor does not run when a constructor throws, so each error path closes the
        // file itself.
        std::fclose(file_);
        throw MuxError("\"" + path + "\" is not a WAV file");
    }
    // Chunks: 4-byte id, 32-bit little-endian size, data padded to an even length.
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file_) != 8) {
            std::fclose(file_);
            throw MuxError("\"" + path + "\" has no data chunk");
        }
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, file_) != 16) {
                std::fclose(file_);
                throw MuxError("\"" + path + "\" has a damaged format chunk");
            }
            const uint16_t tag = Le16(fmt);
            channels_ = Le16(fmt + 2);
            sampleRate_ = int(Le32(fmt + 4));
            bits_ = Le16(fmt + 14);
            if ((tag != 1 && tag != 0xFFFE) || bits_ != 16) {
                std::fclose(file_);
                throw MuxError("\"" + path + "\" is not 16-bit PCM");
            }
            // 16 bytes are already read: a size of 18 skips 2 more, a size of 17 skips 1 and the
            // padding byte.
            std::fseek(file_, long(size - 16 + (size & 1)), SEEK_CUR);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Zero channels marks a missing format chunk; refusing it also keeps the frame size in
            // read() from being zero, which it divides by.
            if (channels_ == 0) {
                std::fclose(file_);
                throw MuxError("\"" + path + "\" has no format chunk before its data");
            }
            remaining_ = size == 0xFFFFFFFFu || size == 0 ? UINT64_MAX : size;
            return;
        } else {
            std::fseek(file_, long(size + (size & 1)), SEEK_CUR);
        }
    }
}

WavReader::~WavReader() {
    if (file_) {
        std::fclose(file_);
    }
}

size_t WavReader::read(std::vector<uint8_t>& buffer, size_t frames) {
    const size_t frameBytes = size_t(channels_) * 2;
    size_t want = frames * frameBytes;
    if (remaining_ != UINT64_MAX && want > remaining_) {
        // Rounded down to whole frames: in stereo, 10 bytes left give 8.
        want = size_t(remaining_) / frameBytes * frameBytes;
    }
    buffer.resize(want);
    const size_t got = std::fread(buffer.data(), 1, want, file_);
    if (got < want && std::ferror(file_)) {
        throw MuxError("read error in \"" + path_ + "\": " + std::strerror(errno));
    }
    if (remaining_ != UINT64_MAX) {
        remaining_ -= got;
    }
    // If the file ends inside a frame, the partial frame is dropped.
    buffer.resize(got / frameBytes * frameBytes);
    return got / frameBytes;
}

}  // namespace tsmuxer
