#pragma once

#include <string>
#include <vector>

namespace korvane::unrar {

// The name of the volume that follows `volume` in its set, whether or not it exists; empty when
// the name follows no volume scheme. Two schemes are in use:
//   name.part1.rar, name.part2.rar ... (also part01 or part001: the width is kept, and grows
//   only when the number outgrows it);
//   name.rar, name.r00, name.r01 ... name.r99, name.s00 ... name.z99.
// The case of the letters is kept ("NAME.RAR" is followed by "NAME.R00").
std::string NextVolumeName(const std::string& volume);

// The volumes of the set that starts with `first`: `first` itself, then each following volume
// for as long as it exists as a regular file. libarchive reads a volume set only when it is
// given every volume's name.
//
// A single archive whose name happens to fit a scheme may pick up an unrelated file here; that
// does no harm, because the reader stops at the archive's end block and never looks at it.
std::vector<std::string> VolumeSetOf(const std::string& first);

}  // namespace korvane::unrar
