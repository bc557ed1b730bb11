#pragma once

// A Presentation Graphics track carried as it is: the PGS segments of a source's S_HDMV/PGS
// track (Matroska keeps a display set's segments, without the .sup file's "PG" headers, in one
// block), each sent as a frame of its own at its block's time, as the text tracks drawn here are.

#include <cstdint>
#include <string>
#include <vector>

#include "mux_track.h"

namespace tsmuxer {

struct PgsSegmentFrame {
    std::vector<uint8_t> bytes;  // type, length, payload
    int64_t pts = 0;             // 90 kHz
    bool epochStart = false;     // a composition segment that starts an epoch
};

// The segments of one block; a segment whose length runs past the block's end is dropped.
std::vector<PgsSegmentFrame> SplitPgsBlock(const uint8_t* data, size_t size, int64_t pts);

class PgsCopyTrack : public MuxTrack {
  public:
    explicit PgsCopyTrack(std::vector<PgsSegmentFrame> segments) : segments_(std::move(segments)) {}
    bool next(EsFrame& frame) override;
    StreamLabel label() const override { return {TrackKind::Subtitle, 0x90, 0xBD, 0}; }
    int64_t frameDuration() const override { return kClock / 24; }

  private:
    std::vector<PgsSegmentFrame> segments_;
    size_t at_ = 0;
};

}  // namespace tsmuxer
