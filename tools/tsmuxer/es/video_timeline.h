#pragma once

// Decoding times for video whose source gives presentation times only (Matroska) or none at all
// (raw H.264, where they come from the picture order count). With B-pictures a picture is decoded
// up to `k` pictures before it is presented; the decoding time of picture i is the presentation
// time of the (i - k)-th picture in presentation order (ISO/IEC 13818-1, 2.7.5: DTS <= PTS,
// strictly increasing). `k` is the larger of the stream's own max_num_reorder_frames and the
// reordering seen in the first pictures.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

#include "es/es_frame.h"

namespace tsmuxer {

class VideoTimeline {
  public:
    explicit VideoTimeline(int64_t frameDuration, int reorderHint = 0)
        : frameDuration_(frameDuration), reorder_(reorderHint) {}

    // Takes a frame in decoding order with its presentation time set.
    void push(EsFrame&& frame);
    // No more frames will come.
    void finish() { finished_ = true; }
    // The next frame in decoding order with its decoding time, or false when it needs more input.
    bool pop(EsFrame& frame);
    int reorderDepth() const { return reorder_; }

  private:
    static constexpr size_t kLookahead = 32;

    int64_t frameDuration_;
    int reorder_;
    bool started_ = false;
    bool finished_ = false;
    std::deque<EsFrame> frames_;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> unsorted_;
    std::deque<int64_t> sorted_;  // presentation times in order, from index sortedBase_
    int64_t sortedBase_ = 0;
    int64_t firstPts_ = kNoTime;
    int64_t decodeIndex_ = 0;
    int64_t lastDts_ = kNoTime;
};

}  // namespace tsmuxer
