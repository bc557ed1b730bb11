#pragma once

// What a Blu-ray PGS decoder demands of a stream, checked on a .sup file: segment order and
// framing, at most two windows and two objects per display set, palettes of at most 256 entries,
// objects of 8 to 4096 pixels a side inside the video and their window, run-length data that
// decodes to exactly the object, a 4 MiB object buffer and 1 MiB of coded data per epoch, at
// most 8 palettes and 64 objects per epoch, and times a decoder can keep (DTS <= PTS, decoding
// no faster than 16 Mpixel/s, no earlier than a second before display, sets in order).

#include <string>
#include <vector>

#include "sup_reader.h"

namespace pgs_test {

struct ShownObject {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // palette indices
};

struct CheckedSet {
    uint32_t pts = 0;
    bool epochStart = false;
    int windows = 0;
    int paletteEntries = 0;
    std::vector<ShownObject> objects;
};

struct SupCheck {
    std::vector<CheckedSet> sets;
    std::vector<std::string> faults;  // empty when the stream keeps every rule
    size_t largestSegment = 0;
    size_t objectSegments = 0;
};

SupCheck CheckSup(const std::string& bytes, int videoWidth, int videoHeight);

}  // namespace pgs_test
