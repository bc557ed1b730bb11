#pragma once

// What a folder tree holds, taken before and after a step, to tell what the step removed,
// changed or made.

#include <map>
#include <set>
#include <string>

namespace korvane::test {

// Every file, link and folder under root by its path relative to root, with what it holds: a
// file its bytes, a link "-> " and its target, a folder "<dir>", a FIFO, device or socket its
// kind and inode ("<fifo 1234>"), never opened. Links are never followed.
using FileSnapshot = std::map<std::string, std::string>;
FileSnapshot Snapshot(const std::string& root);

struct SnapshotDiff {
    std::set<std::string> gone;     // in before only
    std::set<std::string> changed;  // in both, holding something else
    std::set<std::string> added;    // in after only
};
SnapshotDiff Compare(const FileSnapshot& before, const FileSnapshot& after);

}  // namespace korvane::test
