#pragma once

// One coded unit on its way from a reader to the packetizer: a video access unit or an audio
// frame, with times on the 90 kHz clock of ISO/IEC 13818-1, 2.4.3.7.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tsmuxer {

constexpr int64_t kNoTime = INT64_MIN;
constexpr int64_t kClock = 90000;

struct EsFrame {
    std::vector<uint8_t> data;
    // When not empty, the frame's bytes are these pieces in order instead of `data`: a large
    // frame is passed on where the reader holds it rather than copied. The pieces may point into
    // `data` and into the producer's storage, which stays valid until its next call.
    std::vector<std::span<const uint8_t>> pieces;
    int64_t pts = kNoTime;
    int64_t dts = kNoTime;
    bool randomAccess = false;  // an IDR/I picture where decoding can start
    uint64_t tag = 0;           // the producer's own reference while the frame waits

    size_t size() const {
        if (pieces.empty()) {
            return data.size();
        }
        size_t total = 0;
        for (const auto piece : pieces) {
            total += piece.size();
        }
        return total;
    }
};

}  // namespace tsmuxer
