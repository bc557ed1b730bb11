#pragma once

#include <string>

namespace korvane {

// The name the muxer gives part n (from 1) of a split output: destfilename, ".split.", n and
// ".ts" or, in the old file format, ".m2ts".
std::string MuxerPartName(const std::string& destfilename, int n, bool oldformat);

// Removes every muxer part of destfilename (any number, both formats) from its folder: what a
// stopped or failed split mux left. Returns how many went.
int RemoveMuxerParts(const std::string& destfilename);

}  // namespace korvane
