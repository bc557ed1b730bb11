#pragma once

// What the Blu-ray/AVCHD clip-info writer needs from each transport-stream file: where every
// random-access picture starts (source packet number) and its presentation time, the input of the
// EP_map of a CLPI file, and the span of time its video pictures cover.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer {

struct EntryPoint {
    int64_t pts = 0;         // 90 kHz
    uint64_t packet = 0;     // index of the first packet of the picture's PES in its file
    uint64_t endPacket = 0;  // one past its last packet
};

// Presentation times of a clip's pictures: the first shown and the end of the last.
struct PresentationSpan {
    int64_t start = INT64_MAX;  // 90 kHz
    int64_t end = INT64_MIN;
    bool empty() const { return start > end; }
    void add(int64_t pts, int64_t stop) {
        start = std::min(start, pts);
        end = std::max(end, stop);
    }
    void add(const PresentationSpan& other) {
        if (!other.empty()) {
            add(other.start, other.end);
        }
    }
};

struct ClipIndex {
    std::string path;
    uint64_t packets = 0;
    std::vector<EntryPoint> entries;
    PresentationSpan span;
};

}  // namespace tsmuxer
