/*
 * Hands out the encoder's display sets one segment per call, fetching the next set when the
 * current one is used up.
 */
#include "pgs_track.h"

#include <algorithm>

namespace tsmuxer {

PgsTrack::PgsTrack(std::vector<SubtitleCue> cues, const TextStyle& style)
    : encoder_(std::move(cues), style) {}

StreamLabel PgsTrack::label() const {
    return StreamLabel{TrackKind::Audio, 0x90, 0xBD, 0};
}

bool PgsTrack::next(EsFrame& frame) {
    // True on the first call too, as set_ starts empty; a loop, so that a set without segments is
    // skipped.
    while (segment_ >= set_.segments.size()) {
        if (!encoder_.next(set_)) {
            return false;
        }
        segment_ = 0;
    }
    const PgsSegment& segment = set_.segments[segment_];
    frame.data = SegmentBytes(segment);
    frame.pts = segment.pts;
    frame.dts = std::max<int64_t>(segment.dts, 0);
    frame.randomAccess = segment_ == 0 && set_.epochStart;
    frame.tag = 0;
    ++segment_;
    return true;
}

}  // namespace tsmuxer
