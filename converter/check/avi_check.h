#pragma once

// The XviD AVI check: the stream headers the console's DivX player reads.

#include <string>

#include "converter/check/breach.h"

namespace korvane {

// Checks the AVI file at path; part: one of a split output's parts (each must fit FAT32).
void CheckAvi(const std::string& path, bool part, CheckReport& report);

}  // namespace korvane
