/*
 * Gives the files of a tree their short AVCHD names, folder by folder. avchdtousb lists a folder,
 * asks AvchdUsbName for each file's new name, renames without replacing anything, then calls
 * itself for the subfolders and adds up their failures. A second run leaves renamed files alone,
 * as no short name matches a long pattern.
 */
#include "converter/output/avchd_usb_names.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/text_helpers.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // File systems that cannot refuse a taken name themselves (some FUSE mounts) get a look
    // first; nothing else writes into the tree meanwhile.
    std::error_code ec;
    // errno still holds renameat2's error here, so it must be tested before any other call can
    // change it. A taken name gives EEXIST and ends in false without the fallback. symlink_status
    // makes a dangling link count as a taken name.
    return errno == EINVAL && !fs::exists(fs::symlink_status(to, ec)) &&
           ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string AvchdUsbName(const std::string& name) {
    static constexpr struct {
        std::string_view tail;
        std::string_view shortTail;
    } kTails[] = {{"m2ts", "MTS"}, {"clpi", "CPI"}, {"mpls", "MPL"}};
    // The tails have no dot, so the name's own dot stays: "00001.m2ts" loses four characters and
    // becomes "00001.MTS".
    for (const auto& [tail, shortTail] : kTails) {
        if (EndsWith(name, tail)) {
            return name.substr(0, name.size() - tail.size()) + std::string(shortTail);
        }
    }
    if (name == "index.bdmv") {
        return "INDEX.BDM";
    }
    if (name == "MovieObject.bdmv") {
        return "MOVIEOBJ.BDM";
    }
    return {};
}

int avchdtousb(const std::string& FolderPath) {
    int failed = 0;
    std::error_code ec;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    // The listing is finished before anything is renamed, since a rename during it could make an
    // entry show up twice or not at all.
    for (fs::directory_iterator it(FolderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            continue;
        }
        // Links are neither renamed nor followed: the tree holds none of its own.
        if (it->is_symlink(ec)) {
            continue;
        }
        if (it->is_directory(ec)) {
            folders.push_back(it->path());
        } else if (it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    for (const fs::path& file : files) {
        const std::string shortName = AvchdUsbName(file.filename().string());
        if (shortName.empty()) {
            continue;
        }
        const fs::path target = file.parent_path() / shortName;
        if (!RenameNoReplace(file, target)) {
            ++failed;
        }
    }
    for (const fs::path& folder : folders) {
        // The listing above is closed by now, so going deeper doesn't hold a folder open at each
        // level.
        failed += avchdtousb(folder.string());
    }
    return failed;
}

}  // namespace korvane
