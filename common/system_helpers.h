#pragma once

#include <string>

namespace korvane {

// $TMPDIR when it is set and names a folder, else "/tmp"; never a trailing "/".
std::string TempFolderPath();
// Online processors, at least 1 and at most 8.
int ProcessorCount();
// The folder of the running program (the folder of /proc/self/exe).
std::string ProgramFolder();

}  // namespace korvane
