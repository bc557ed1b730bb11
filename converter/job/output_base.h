#pragma once

// The name every output of a job is made from: the output file name without its extension.

#include <string>

namespace korvane {

// The output base: destfilename without its dot and extension ("/out/film.mpg" -> "/out/film").
// Split parts ("film.part1.mpg"), XviD parts ("film.00.avi") and an AVCHD tree's folder are
// named from it.
inline std::string OutputBase(const std::string& destfilename, const std::string& muxfileext) {
    const size_t cut = muxfileext.size() + 1;
    return destfilename.size() >= cut ? destfilename.substr(0, destfilename.size() - cut)
                                      : destfilename;
}

}  // namespace korvane
