#pragma once

// The console's view of an output: a transport-stream file or part, an XviD AVI or an AVCHD
// tree, checked against what the console plays. Used by every job before it completes and by
// "korvane --check".

#include <cstdint>
#include <string>

#include "converter/check/breach.h"

namespace korvane {

struct OutputCheckOptions {
    uint64_t splitsize = 0;  // bytes a split part may hold, 0 when unknown
};

// Checks the output at path: a folder is taken for an AVCHD tree, a ".avi" file for an XviD
// AVI, anything else for a transport stream. Names such as "film.part2.mpg" and
// "film.01.avi" are parts of a split output.
CheckReport CheckOutput(const std::string& path, const OutputCheckOptions& options = {});

}  // namespace korvane
