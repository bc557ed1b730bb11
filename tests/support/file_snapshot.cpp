#include "file_snapshot.h"

#include <filesystem>

#include "test_support.h"

namespace korvane::test {

namespace fs = std::filesystem;

FileSnapshot Snapshot(const std::string& root) {
    FileSnapshot entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "<dir>";
        } else {
            entries[relative] = ReadFile(it->path().string());
        }
    }
    return entries;
}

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
