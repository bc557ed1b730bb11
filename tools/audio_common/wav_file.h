#pragma once

// The LPCM file that the multiplexer takes: RIFF/WAVE with 16-bit little-endian PCM.
//
// The header goes out first, with both size fields set to 0xFFFFFFFF, so that the file is a
// readable WAV file at every moment while it grows (a reader takes 0xFFFFFFFF as "up to the
// end of the file"). finish() writes the real sizes when they fit in 32 bits; beyond 4 GiB of
// data the placeholders stay.

#include <cstdint>
#include <string>

#include "output_file.h"

namespace korvane::tools {

struct PcmFormat {
    int channels = 2;
    int sampleRate = 48000;
};

class WavFile {
  public:
    // Creates path and writes the header. Throws ToolError.
    WavFile(const std::string& path, const PcmFormat& format);

    // Appends interleaved 16-bit little-endian samples.
    void write(const void* samples, size_t bytes) { file_.write(samples, bytes); }
    uint64_t dataBytes() const { return file_.size() - headerBytes_; }
    const std::string& path() const { return file_.path(); }

    // Completes the sizes and keeps the file. Without it the file is removed.
    void finish();

  private:
    OutputFile file_;
    uint64_t headerBytes_ = 0;
    uint64_t dataSizeOffset_ = 0;
};

// The header bytes for the given format and data size (0xFFFFFFFF for an unknown size).
// Up to two channels: a plain PCM format chunk. More channels: WAVE_FORMAT_EXTENSIBLE with the
// speaker mask of the usual layout for that count, because a plain chunk leaves the reader to
// guess which channel is which.
std::string WavHeader(const PcmFormat& format, uint32_t dataBytes);

// The WAVE_FORMAT_EXTENSIBLE speaker mask for a channel count (0 when there is none).
uint32_t SpeakerMask(int channels);

}  // namespace korvane::tools
