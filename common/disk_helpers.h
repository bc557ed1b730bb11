#pragma once

#include <string>

namespace korvane {

// What a failed free-space query reports, so that such a query passes every check.
inline constexpr double kUnknownFreeSpace = 999999999999.0;

// Free bytes available to the user on the file system holding the path (or, for a path that
// does not exist yet, its nearest existing ancestor); kUnknownFreeSpace when it cannot be asked.
double FreeDiskSpace(const std::string& path);
// The "drive" of a path: the mount point of the file system that holds it ("" when unknown).
std::string DriveOf(const std::string& path);
// File-system type of that mount in capitals: "FAT32" for every FAT, "NTFS", "EXFAT", else the
// type upper-cased ("EXT4", "TMPFS"); "" when it cannot be read.
std::string FileSystemOf(const std::string& path);

}  // namespace korvane
