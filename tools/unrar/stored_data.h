#pragma once

#include <string>
#include <vector>

#include "archive_layout.h"
#include "write_behind.h"

namespace korvane::unrar {

// Reads a stored member's data straight from its volumes into the writer's ring, part after
// part: no libarchive in between, and no copy of the data beyond the one out of the page
// cache. The writer sums the CRC-32 and writes while the next piece is read.
enum class StoredRead { kDone, kReadFailed, kWriteFailed };
StoredRead ReadStoredData(const std::vector<std::string>& volumes,
                          const std::vector<DataPart>& parts, WriteBehind& writer,
                          std::string& error);

}  // namespace korvane::unrar
