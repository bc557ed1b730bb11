#pragma once

// The console's view of an output: a transport-stream file or part, an XviD AVI or an AVCHD
// tree, checked against what the console plays. Used by every job before it completes and by
// "korvane --check".

#include <cstdint>
#include <optional>
#include <string>

#include "converter/check/breach.h"
#include "converter/check/output_follow.h"
#include "converter/check/ts_check.h"

namespace korvane {

struct OutputCheckOptions {
    uint64_t splitsize = 0;  // bytes a split part may hold, 0 when unknown
};

// Checks the output at path: a folder is taken for an AVCHD tree, a ".avi" file for an XviD
// AVI, anything else for a transport stream. Names such as "film.part2.mpg" and
// "film.01.avi" are parts of a split output.
// followed, when given, is a report of a file taken while it was written: it stands for the
// check of path when it is that very file, unchanged, checked the same way.
CheckReport CheckOutput(const std::string& path, const OutputCheckOptions& options = {},
                        const FollowedCheck* followed = nullptr);

// How CheckOutput checks a file of that name as a transport stream; nothing when the name is
// an AVI's.
std::optional<TsCheckOptions> TsCheckOptionsFor(const std::string& path,
                                                const OutputCheckOptions& options);

}  // namespace korvane
