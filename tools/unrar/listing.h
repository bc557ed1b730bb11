#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_status.h"

namespace korvane::unrar {

// The command "lt": one line per file member on `out`, its listed name (ListedName), one space
// and its unpacked size in bytes, nothing else. No header or summary lines: the converter takes
// the first line that mentions ".mkv", and the archive's own path may well hold that text.
// Folders, links and copies are left out, since they cannot be extracted into a file of their
// own. Members come in archive order, except that names the converter would cut short
// (HasInnerMkvMark) come last.
Outcome ListArchive(const std::vector<std::string>& volumes, std::FILE* out);

}  // namespace korvane::unrar
