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
// The extension's case is ignored in both names ("REC.0009.TS" finds "REC.0010.TS" or
// "REC.0010.ts"); the path returned has the case the file really has.
std::string NextSegmentFile(const std::string& path);
// The non-empty file named prefix + ".ts" with the extension in any case (preferredExtension's
// spelling first), such as FindSegmentFile("/rec/REC.0000", ".ts") giving "/rec/REC.0000.TS";
// "" when there is none.
std::string FindSegmentFile(const std::string& prefix,
                            const std::string& preferredExtension = ".ts");
// Removes a folder with everything under it, ignoring failures. Symbolic links are removed,
// never followed.
void deltree(const std::string& folder);

}  // namespace korvane
