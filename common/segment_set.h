#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// A recording split into numbered segments: "name.0000.ts", "name.0001.ts", ... A receiver
// may number from any value and write the names in upper case; the extension's case is the
// file's own and is ignored when segments are matched, the name before the number is not.

// The parts of a segment's path: "/rec/REC.0012.TS" gives "/rec/REC", 12 and ".TS". Nothing
// for a path that is not numbered so (at least four digits between two dots, then "ts" in any
// case; more than four only without a leading zero, as "name.10000.ts" follows "name.9999.ts").
struct SegmentName {
    std::string stem;
    long number = 0;
    std::string extension;
};
std::optional<SegmentName> ParseSegmentName(const std::string& path);

// The set a file belongs to, looked up in its folder among the non-empty files of the same
// stem. The set begins at the lowest number there and runs through consecutive numbers;
// the first number missing after it ends the set.
struct SegmentSet {
    // The segments to join, lowest first. For a path that is no numbered segment, or an empty
    // one, the path alone.
    std::vector<std::string> segments;
    // When segments of higher numbers lie beyond a missing one: the path the first missing
    // segment would have, and those beyond it (left out of the set). Empty otherwise.
    std::string firstMissing;
    std::vector<std::string> beyondGap;
};
SegmentSet FindSegmentSet(const std::string& path);

}  // namespace korvane
