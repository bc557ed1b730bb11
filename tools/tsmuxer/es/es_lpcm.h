#pragma once

// LPCM from the tool kit's WAV file, carried as Blu-ray LPCM (stream_type 0x80): frames of 5 ms,
// each a 4-byte header (payload size 16, channel_assignment 4, sampling_frequency 4,
// bits_per_sample 2, reserved 6) and big-endian samples, an odd channel count padded by one
// silent channel. The layout is the one libavcodec's pcm_bluray decoder reads.

#include <memory>
#include <vector>

#include "input/reader_wav.h"
#include "mux_track.h"

namespace tsmuxer {

class LpcmTrack : public MuxTrack {
  public:
    explicit LpcmTrack(const std::string& path);  // throws MuxError
    bool next(EsFrame& frame) override;
    StreamLabel label() const override { return {TrackKind::Audio, 0x80, 0xBD, 0}; }
    int64_t frameDuration() const override { return 450; }
    int channels() const { return reader_.channels(); }
    int sampleRate() const { return reader_.sampleRate(); }

  private:
    WavReader reader_;
    uint8_t assignment_ = 0;
    std::vector<int> order_;  // WAV channel taken for each channel of the stream
    uint8_t rateCode_ = 0;
    int64_t samples_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace tsmuxer
