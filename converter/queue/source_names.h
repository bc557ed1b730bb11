#pragma once

#include <string>

#include "common/text_helpers.h"

namespace korvane {

// Names of multi-file sources. A RAR set is queued through its first volume and a TS recording
// through its first segment; the worker finds the rest of the set itself.

// True when the name ends like a later RAR volume: its last 12, 11 or 10 characters begin with
// ".part" but not with ".part001.", ".part01." or ".part1." (lower case compared). Any
// extension counts, so "x.part2.mkv" and "x.party.mkv" are later volumes too.
bool IsLaterRarVolume(const std::string& name);

// The path of the first volume of the set a chosen path belongs to: the tail ".partNNN.xxx",
// ".partNN.xxx" or ".partN.xxx" of a later volume becomes ".part001.rar", ".part01.rar" or
// ".part1.rar". Any other path comes back unchanged.
std::string FirstRarVolume(const std::string& path);

// The first segment of the numbered TS recording a path belongs to: the lowest-numbered
// non-empty "name.NNNN.ts" beside it, whatever the number and the extension's case; for any
// other path the path itself.
std::string FirstTsSegment(const std::string& path);

}  // namespace korvane
