#pragma once

#include <string>

namespace korvane {

// Length in bytes as a whole-number double; 0 for a missing file, a folder or one that cannot
// be opened (callers cannot tell those from an empty file, and do not need to).
double BigFileSize(const std::string& path);
// True for a file that opens; false for a folder.
bool FileExists(const std::string& path);
// True for a folder, and also for an existing file.
bool FolderExists(const std::string& path);
// The whole file as bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes the bytes as the whole file; false when that failed.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Deletes one file; false when nothing was deleted. Never removes a folder.
bool RemoveFile(const std::string& path);
// For "name.0009.ts" the path of "name.0010.ts" when that file exists and is not empty, else "".
std::string NextSegmentFile(const std::string& path);
// Removes a folder with everything under it, ignoring failures. Symbolic links are removed,
// never followed.
void deltree(const std::string& folder);

}  // namespace korvane
