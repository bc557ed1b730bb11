#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The segments of a recording from its first one: first, then each next number while it exists
// and is not empty. The first counts even when it is missing or empty.
std::vector<std::string> SegmentChain(const std::string& first);

struct JoinResult {
    bool refused = false;  // the output or progress path names one of the segments
    bool notfile = false;  // something other than a regular file stands at either path
    bool placed = false;   // the whole join took the output's name
    double total = 0;      // sum of the segment lengths
    double written = 0;    // bytes joined
};

// Joins the chain from `first` into a new file beside `output` byte for byte, in transfers of
// at most kMaxTransfer bytes, appending " N" to the progress file each time the whole
// percentage changes (no progress file when its path is empty), and renames it to `output`
// once every byte is in. A segment that cannot be read, or a failed write, ends that segment's
// copy; the join is then short, removed, and what stood at `output` stays as it was. Nothing
// is written when a FIFO, device, folder or link stands at either path.
inline constexpr uint64_t kMaxTransfer = 4915200;
JoinResult JoinSegments(const std::string& first, const std::string& output,
                        const std::string& progress);

}  // namespace korvane
