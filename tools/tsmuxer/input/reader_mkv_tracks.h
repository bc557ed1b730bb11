#pragma once

// Matroska track numbers. libavformat numbers its streams from 0 and does not expose the
// TrackNumber element, which is what the media report and the mux description use; this reads
// the Tracks element (Matroska specification, RFC 9559, 5.1.4) to map one to the other.

#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer {

struct MkvTrackEntry {
    uint64_t number = 0;
    uint64_t type = 0;  // 1 video, 2 audio, 0x11 subtitle, ...
};

// The TrackEntry elements in file order; empty when the file cannot be read this way.
std::vector<MkvTrackEntry> ReadMkvTracks(const std::string& path);

}  // namespace tsmuxer
