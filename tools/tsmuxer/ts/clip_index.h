#pragma once

// What a later Blu-ray/AVCHD clip-info writer needs from each transport-stream file: where every
// random-access picture starts (source packet number) and its presentation time, the input of the
// EP_map of a CLPI file.

#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer {

struct EntryPoint {
    int64_t pts = 0;         // 90 kHz
    uint64_t packet = 0;     // index of the first packet of the picture's PES in its file
    uint64_t endPacket = 0;  // one past its last packet
};

struct ClipIndex {
    std::string path;
    uint64_t packets = 0;
    std::vector<EntryPoint> entries;
};

}  // namespace tsmuxer
