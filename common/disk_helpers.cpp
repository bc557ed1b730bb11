/*
 * Answers questions about the file system behind a path: free space, mount point and type. Each
 * query first climbs to the nearest existing ancestor, so a path about to be created works too.
 * Free space then comes from statvfs, while the mount point and type come from a scan of
 * /proc/self/mountinfo that is repeated on each call.
 */
#include "disk_helpers.h"

#include <sys/statvfs.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "text_helpers.h"

namespace korvane {

namespace {

struct MountEntry {
    std::string mountPoint;
    std::string fsType;
};

// The nearest existing ancestor of a path, made absolute and free of links.
std::filesystem::path ExistingAncestor(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? "." : path, ec);
    if (ec) {
        return {};
    }
    while (!p.empty()) {
        if (fs::exists(p, ec)) {
            // Links are resolved because mountinfo lists real paths: a link in the home folder may
            // lead to another disk, and its own spelling would match the wrong mount.
            fs::path canonical = fs::canonical(p, ec);
            return ec ? p : canonical;
        }
        // The root is its own parent, so without this test the climb would never end there.
        if (p == p.parent_path()) {
            break;
        }
        p = p.parent_path();
    }
    return {};
}

// Undoes the octal escapes (\040 for a space) of /proc/self/mountinfo.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash. \040 is octal for 32, a
        // space; a backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The mount that holds the path: the longest mount point that is a prefix of it, the last one
// listed winning when mounts are stacked.
bool FindMount(const std::string& path, MountEntry& entry) {
    const std::filesystem::path where = ExistingAncestor(path);
    if (where.empty()) {
        return false;
    }
    const std::string target = where.string();
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line;
    bool found = false;
    size_t bestLength = 0;
    while (std::getline(mountinfo, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source super
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint;
        if (!(fields >> id >> parent >> devno >> root >> mountPoint)) {
            continue;
        }
        std::string word;
        // The number of optional fields varies from line to line, so the type can only be found by
        // reading on to the lone dash.
        while (fields >> word && word != "-") {
        }
        std::string fsType;
        if (!(fields >> fsType)) {
            continue;
        }
        mountPoint = Unescape(mountPoint);
        // The character after the prefix must be a slash, otherwise /mnt/a would claim /mnt/ab.
        // The root is tested apart because its own slash already ends the prefix.
        const bool inside = target == mountPoint || mountPoint == "/" ||
                            (target.size() > mountPoint.size() &&
                             target.compare(0, mountPoint.size(), mountPoint) == 0 &&
                             target[mountPoint.size()] == '/');
        // With >= rather than >, a later mount on the same point replaces the earlier one, which
        // it hides.
        if (inside && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            entry = {mountPoint, fsType};
            found = true;
        }
    }
    return found;
}

}  // namespace

double FreeDiskSpace(const std::string& path) {
    const std::filesystem::path where = ExistingAncestor(path);
    struct statvfs info {};
    if (where.empty() || ::statvfs(where.c_str(), &info) != 0) {
        return kUnknownFreeSpace;
    }
    // f_bavail counts blocks open to unprivileged users in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    const double free = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
    return free < 1 ? kUnknownFreeSpace : free;
}

std::string DriveOf(const std::string& path) {
    MountEntry entry;
    return FindMount(path, entry) ? entry.mountPoint : std::string{};
}

std::string FileSystemOf(const std::string& path) {
    MountEntry entry;
    if (!FindMount(path, entry)) {
        return {};
    }
    std::string type = ToLower(entry.fsType);
    // A FUSE mount names its driver after a dot ("fuseblk.exfat"); plain fuseblk is ntfs-3g.
    if (type == "fuseblk") {
        return "NTFS";
    }
    // Cutting the prefix before the comparisons below lets fuse.ntfs-3g end as NTFS, and
    // fuseblk.exfat as EXFAT.
    if (type.rfind("fuseblk.", 0) == 0 || type.rfind("fuse.", 0) == 0) {
        type = type.substr(type.find('.') + 1);
    }
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "umsdos") {
        return "FAT32";
    }
    if (type == "ntfs" || type == "ntfs3" || type == "ntfs-3g") {
        return "NTFS";
    }
    std::string upper;
    for (char c : type) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

}  // namespace korvane
