#pragma once

// MPEG-2 video (ISO/IEC 13818-2) passes through unchanged, one access unit per frame; a picture
// where decoding can start gets the sequence header in front when the source left it out
// (6.2.2.1: a sequence header may be repeated before any GOP/I-picture).

#include <memory>
#include <vector>

#include "es/video_timeline.h"
#include "input/reader_lavf.h"
#include "mux_track.h"

namespace tsmuxer {

class Mpeg2Track : public MuxTrack {
  public:
    Mpeg2Track(LavfSource& source, AVStream* stream, AVRational frameRate);
    bool next(EsFrame& frame) override;
    StreamLabel label() const override { return {TrackKind::Video, 0x02, 0xE0, 0}; }
    int64_t frameDuration() const override { return frameDuration_; }

  private:
    LavfSource& source_;
    AVStream* stream_;
    int64_t frameDuration_;
    VideoTimeline timeline_;
    std::vector<uint8_t> sequenceHeader_;
    bool seenRandomAccess_ = false;
    bool eof_ = false;
    int64_t lastPts_ = kNoTime;
    int64_t maxPts_ = kNoTime;
    int64_t gopBase_ = kNoTime;  // display time of temporal_reference 0 in the current GOP
};

}  // namespace tsmuxer
