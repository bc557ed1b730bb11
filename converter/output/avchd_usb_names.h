#pragma once

#include <string>

namespace korvane {

// Renames the files of FolderPath and of every folder below it to the short names of AVCHD
// media: "*.m2ts" to "*.MTS", "*.clpi" to "*.CPI", "*.mpls" to "*.MPL", "index.bdmv" to
// "INDEX.BDM" and "MovieObject.bdmv" to "MOVIEOBJ.BDM". Names are compared with case, so
// "00001.M2TS" stays as it is; folder names never change. A name that is taken already is not
// renamed over. Returns the number of files that could not be renamed.
int avchdtousb(const std::string& FolderPath);

// The short name of one file name, or "" when it keeps its name.
std::string AvchdUsbName(const std::string& name);

}  // namespace korvane
