#pragma once

#include <string>

namespace korvane {

// The last non-empty element of a path ("/a/b/" gives "b").
std::string FileNameOf(const std::string& path);
// The last non-empty piece after a dot ("movie.part1.rar" gives "rar"; no dot gives the whole).
std::string ExtensionOf(const std::string& path);
// A path that can stand inside a double-quoted field of a mux description. Linux has no short
// names: the path comes back as it is unless it holds a double quote, CR or LF; then a symbolic
// link without those characters is made in linkFolder and its path returned. "" linkFolder
// means the temp folder. When no link can be made the path comes back unchanged.
std::string ShortPath(const std::string& path, const std::string& linkFolder = {});
// True when ShortPath would have to replace the path.
bool NeedsShortPath(const std::string& path);

}  // namespace korvane
