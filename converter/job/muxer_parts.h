#pragma once

#include <string>

#include "converter/job/work_folder.h"

namespace korvane {

// The name the muxer gives part n (from 1) of a split output: destfilename, ".split.", n and
// ".ts" or, in the old file format, ".m2ts".
std::string MuxerPartName(const std::string& destfilename, int n, bool oldformat);

// The muxer's own name for part n of the output path it was given: ".split.", n before the
// extension ("/out/film.mpg.ts" gives "/out/film.mpg.split.2.ts").
std::string MuxerPartOf(const std::string& path, int n);

// Makes the private folder the muxer writes in when its names would not fit in the
// destination: a work folder of the job beside destfilename, first clearing there what killed
// jobs left. Returns the muxer's short output path inside it, ending in the extension of
// brpath (".ts" or ".m2ts", which chooses the packet size); empty when the folder cannot be
// made. The folder goes, with whatever is left in it, when `folder` does.
std::string OpenMuxFolder(WorkFolder& folder, const std::string& destfilename,
                          const std::string& brpath);

// Removes every muxer part of destfilename (any number, both formats) from its folder: what a
// stopped or failed split mux left. Returns how many went.
int RemoveMuxerParts(const std::string& destfilename);

}  // namespace korvane
