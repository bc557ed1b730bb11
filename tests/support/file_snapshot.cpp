/*
 * Turns a folder tree into a map from relative path to a string that stands for what is there, and
 * compares two such maps. As each kind of entry is already reduced to a string, Compare works on
 * the maps alone and never goes back to the disk.
 */
#include "file_snapshot.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace korvane::test {

namespace fs = std::filesystem;

FileSnapshot Snapshot(const std::string& root) {
    FileSnapshot entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        // Asked before the other kinds because is_directory() and is_regular_file() follow links:
        // a link to a folder would otherwise be recorded as a folder.
        if (it->is_symlink()) {
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "<dir>";
        } else if (it->is_regular_file()) {
            entries[relative] = ReadFile(it->path().string());
        } else {
            // A FIFO or a device is never opened (that could wait for ever); its kind and inode
            // tell whether it was replaced.
            struct stat st {};
            ::lstat(it->path().c_str(), &st);
            const char* kind = S_ISFIFO(st.st_mode)  ? "fifo"
                               : S_ISCHR(st.st_mode) ? "char device"
                               : S_ISBLK(st.st_mode) ? "block device"
                                                     : "socket";
            entries[relative] = std::string("<") + kind + " " + std::to_string(st.st_ino) + ">";
        }
    }
    return entries;
}

// With before {a: 1, b: 2} and after {b: 3, c: 4}, a is gone, b changed and c added. A renamed
// file shows up as one path gone and one added.
SnapshotDiff Compare(const FileSnapshot& before, const FileSnapshot& after) {
    SnapshotDiff diff;
    for (const auto& [path, content] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            diff.gone.insert(path);
        } else if (now->second != content) {
            diff.changed.insert(path);
        }
    }
    for (const auto& entry : after) {
        if (!before.contains(entry.first)) {
            diff.added.insert(entry.first);
        }
    }
    return diff;
}

}  // namespace korvane::test
