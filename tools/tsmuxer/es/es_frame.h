#pragma once

// One coded unit on its way from a reader to the packetizer: a video access unit or an audio
// frame, with times on the 90 kHz clock of ISO/IEC 13818-1, 2.4.3.7.

#include <cstdint>
#include <vector>

namespace tsmuxer {

constexpr int64_t kNoTime = INT64_MIN;
constexpr int64_t kClock = 90000;

struct EsFrame {
    std::vector<uint8_t> data;
    int64_t pts = kNoTime;
    int64_t dts = kNoTime;
    bool randomAccess = false;  // an IDR/I picture where decoding can start
    uint64_t tag = 0;           // the producer's own reference while the frame waits
};

}  // namespace tsmuxer
