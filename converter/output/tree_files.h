#pragma once

// File steps of the AVCHD tree's fix-ups that must never leave a half-written file behind:
// the tree is often finished on a nearly full stick or disc image.

#include <string>

namespace korvane {

// Copies from over to (replacing it) through a new file renamed over it: a copy that fails
// leaves to as it was and returns false.
bool CopyOver(const std::string& from, const std::string& to);

// Replaces the file's content with bytes through a new file renamed over it, so that a failed
// write leaves the old content. False when nothing was replaced.
bool ReplaceWholeFile(const std::string& path, const std::string& bytes);

}  // namespace korvane
