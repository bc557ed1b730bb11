/*
 * Gives frames queued in decoding order their decoding times by pairing them with presentation
 * times sorted through a heap. When pop returns false the frame stays queued and the decode index
 * does not move, so the call can be repeated after another push or finish.
 */
#include "es/video_timeline.h"

#include <algorithm>

namespace tsmuxer {

void VideoTimeline::push(EsFrame&& frame) {
    unsorted_.push(frame.pts);
    frames_.push_back(std::move(frame));
}

bool VideoTimeline::pop(EsFrame& frame) {
    if (!started_) {
        if (frames_.size() < kLookahead && !finished_) {
            return false;
        }
        // Reordering seen in the look-ahead: how far a picture's rank in presentation order
        // falls behind its place in decoding order.
        std::vector<int64_t> times;
        for (const auto& f : frames_) {
            times.push_back(f.pts);
        }
        std::vector<int64_t> order = times;
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < times.size(); ++i) {
            // Times 0, 3, 1, 2 have ranks 0, 3, 1, 2, so places 2 and 3 lag by one and the depth
            // becomes at least 1.
            const auto rank =
                std::lower_bound(order.begin(), order.end(), times[i]) - order.begin();
            reorder_ = std::max(reorder_, int(int64_t(i) - rank));
        }
        started_ = true;
    }
    if (frames_.empty()) {
        return false;
    }
    // The smallest time is final only while more than reorder_ are waiting; until then an earlier
    // one may still arrive.
    while (!unsorted_.empty() && (finished_ || unsorted_.size() > size_t(reorder_))) {
        if (firstPts_ == kNoTime) {
            firstPts_ = unsorted_.top();
        }
        sorted_.push_back(unsorted_.top());
        unsorted_.pop();
    }
    const int64_t needed = decodeIndex_ - reorder_;
    int64_t dts;
    // The first reorder_ pictures have no earlier presentation time to take, so theirs are
    // extrapolated back from the first.
    if (needed < 0) {
        if (firstPts_ == kNoTime) {
            return false;
        }
        dts = firstPts_ + needed * frameDuration_;
    } else {
        while (sortedBase_ < needed && !sorted_.empty()) {
            sorted_.pop_front();
            ++sortedBase_;
        }
        if (sorted_.empty() || sortedBase_ != needed) {
            return false;
        }
        dts = sorted_.front();
    }
    frame = std::move(frames_.front());
    frames_.pop_front();
    // Never after the presentation time, never backwards.
    dts = std::min(dts, frame.pts);
    if (lastDts_ != kNoTime && dts <= lastDts_) {
        dts = lastDts_ + 1;
    }
    frame.dts = dts;
    lastDts_ = dts;
    ++decodeIndex_;
    return true;
}

}  // namespace tsmuxer
