#pragma once

// Putting a downloaded file in place of the installed one so that, whenever the program stops,
// the installed name holds either the whole old file or the whole new one.

#include <string>

namespace korvane {

// Opens "path.new" for a fresh download: an earlier one (or a link planted there) is removed
// first, and the file is created without following links. -1 when it cannot be created.
int CreateNewFile(const std::string& path);
// Flushes the file's data to the disk and closes it; false when either failed.
bool SyncAndClose(int fd);

// Swaps "path.new" into "path" through "path.old": the old file is kept under ".old" (a second
// name for it when the file system allows, else renamed), the new file takes the old one's
// permission bits and is renamed over "path" in one step, then ".old" is deleted. False when the
// new file is not in place afterwards, and at once when "path" is a folder.
bool SwapIntoPlace(const std::string& path);

// Writes the bytes to "path.new", flushes them and renames that over "path".
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace korvane
