#pragma once

// The LPCM file of the tool kit: RIFF/WAVE with 16-bit little-endian PCM. Its size fields may
// read 0xFFFFFFFF past 4 GiB; the data then runs to the end of the file.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tsmuxer {

class WavReader {
  public:
    explicit WavReader(const std::string& path);  // throws MuxError
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    int bitsPerSample() const { return bits_; }
    // Reads up to `frames` sample frames (all channels); returns the number read.
    size_t read(std::vector<uint8_t>& buffer, size_t frames);

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    int bits_ = 0;
    uint64_t remaining_ = UINT64_MAX;  // bytes of sample data left, UINT64_MAX: up to the end
};

}  // namespace tsmuxer
