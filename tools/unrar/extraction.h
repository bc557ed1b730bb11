#pragma once

#include <string>
#include <vector>

#include "exit_status.h"

namespace korvane::unrar {

// The command "e": extracts the file member `wanted` (its listed name, or its stored name) into
// the folder `folder`, without the member's path: as folder/ExtractedFileName(listed name). The
// first member of that name is taken. The file exists only after a complete extraction: data
// that fails its checksum, ends early or cannot be written leaves no file behind.
Outcome ExtractMember(const std::vector<std::string>& volumes, const std::string& wanted,
                      const std::string& folder);

}  // namespace korvane::unrar
