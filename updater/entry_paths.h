#pragma once

// Where an update entry may write: only below the program folder, never through a link that
// could lead elsewhere.

#include <string>
#include <vector>

namespace korvane {

struct EntryPath {
    std::string relative;  // "tools/tsmuxer": pieces joined by "/", empty when refused
    std::string refusal;   // why the path is refused, empty when it is fine
};

// Field 2 of an entry, with backslashes read as "/", checked against the program folder: an
// empty path, an absolute one (starting with "/"), a "." or ".." piece, or a folder on the way
// that is a symbolic link is refused; empty pieces are dropped. The entry's own name may be a
// link: the swap renames the link itself and never writes through it.
EntryPath CheckedEntryPath(const std::string& folder, const std::string& filename);

// True when the user may create and rename files in the program folder and in the nearest
// existing folder of every given relative path.
bool CanUpdateFolder(const std::string& folder, const std::vector<std::string>& relatives);

}  // namespace korvane
