#include "converter/queue/source_names.h"

#include "common/file_helpers.h"
#include "common/segment_set.h"
#include "common/text_helpers.h"

namespace korvane {

namespace {

// The last n characters (n no more than the length).
std::string Right(const std::string& text, size_t n) {
    return text.substr(text.size() - n);
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The volume patterns, longest first: tail length and the first volume's tail.
struct VolumeTail {
    size_t length;
    const char* firstPrefix;
    const char* firstName;
};
constexpr VolumeTail kVolumeTails[] = {
    {12, ".part001.", ".part001.rar"},
    {11, ".part01.", ".part01.rar"},
    {10, ".part1.", ".part1.rar"},
};

// The index into kVolumeTails of the pattern a later volume matches, or -1.
int LaterVolumeTail(const std::string& name) {
    for (int i = 0; i < 3; ++i) {
        // A text no longer than the tail cannot be cut before it; only hidden names
        // (".part2.rar") are that short, and the shorter patterns still catch them.
        if (name.size() < kVolumeTails[i].length) {
            continue;
        }
        const std::string tail = ToLower(Right(name, kVolumeTails[i].length));
        if (StartsWith(tail, ".part") && !StartsWith(tail, kVolumeTails[i].firstPrefix)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool IsLaterRarVolume(const std::string& name) {
    return LaterVolumeTail(name) >= 0;
}

std::string FirstRarVolume(const std::string& path) {
    const int i = LaterVolumeTail(path);
    if (i < 0) {
        return path;
    }
    return path.substr(0, path.size() - kVolumeTails[i].length) + kVolumeTails[i].firstName;
}

std::string FirstTsSegment(const std::string& path) {
    return FindSegmentSet(path).segments.front();
}

}  // namespace korvane
