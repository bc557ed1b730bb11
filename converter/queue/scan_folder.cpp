#include "converter/queue/scan_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/queue/natural_order.h"
#include "converter/queue/option_lists.h"
#include "converter/queue/source_names.h"

namespace korvane {

namespace {

// "Exists" for the skip rules: a file with content. An empty file left by a failed run does
// not keep its source from being queued again.
bool HasContent(const std::string& path) {
    return BigFileSize(path) > 0;
}

bool IsCandidate(const std::string& N) {
    return EndsWithNoCase(N, ".mkv") || EndsWithNoCase(N, ".rar") || EndsWithNoCase(N, ".ts");
}

bool HoldsSample(const std::string& name) {
    return ToLower(name).find("sample") != std::string::npos;
}

enum class Listing { filesOnly, withFolders };

// The folder's entries in natural name order ("film 2" before "film 10"), hidden ones left
// out. filesOnly keeps regular files alone.
std::vector<std::string> ListFolder(const std::string& folder, Listing kind) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (kind == Listing::filesOnly) {
            struct stat st {};
            if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
        }
        names.push_back(name);
    }
    ::closedir(dir);
    // The order the file system returns is no order a user can follow.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

class Scanner {
  public:
    Scanner(JobQueue& queue, const JobSettings& settings, const ScanOptions& options,
            const std::string& topFolder)
        : queue_(queue), settings_(settings), options_(options), topFolder_(topFolder) {}

    void scan(const std::string& FolderPath) {
        // A folder reached twice (through a symbolic link back up the tree) is scanned once;
        // otherwise such a link would recurse without end.
        struct stat st {};
        if (::stat(FolderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !visited_.insert({st.st_dev, st.st_ino}).second) {
            return;
        }
        for (const std::string& N : ListFolder(FolderPath, Listing::filesOnly)) {
            if (IsCandidate(N) && !skipped(N, FolderPath)) {
                queueFile(FolderPath + "/" + N);
            }
        }
        if (!options_.subdirs) {
            return;
        }
        // The listing is complete before the first subfolder is entered.
        std::vector<std::string> names;
        for (const std::string& name : ListFolder(FolderPath, Listing::withFolders)) {
            if (!(options_.nosamples && HoldsSample(name))) {
                names.push_back(name);
            }
        }
        for (const std::string& name : names) {
            scan(FolderPath + "/" + name);
        }
    }

    std::vector<std::string> keys;
    ScanSkips skips;

  private:
    bool skipped(const std::string& N, const std::string& folder) {
        if (IsLaterRarVolume(N) || IsLaterSegment(N, folder)) {
            return true;
        }
        ++skips.found;
        if (options_.nosamples && HoldsSample(N)) {
            ++skips.samples;
            return true;
        }
        if (options_.skipexisting) {
            const size_t entry = static_cast<size_t>(settings_.newfileext);
            const std::string extension =
                entry < kExtensionEntries.size() ? std::string(kExtensionEntries[entry]) : "";
            if (IsAlreadyConverted(N, settings_.destdir, extension)) {
                ++skips.converted;
                return true;
            }
        }
        return false;
    }

    void queueFile(const std::string& fullPath) {
        const auto key = queue_.add(DirectoryJobColumns(fullPath, settings_, options_.skipexisting,
                                                        options_.deletedir, topFolder_));
        if (key) {
            keys.push_back(*key);
        }
    }

    JobQueue& queue_;
    const JobSettings& settings_;
    const ScanOptions& options_;
    const std::string& topFolder_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

bool IsAlreadyConverted(const std::string& N, const std::string& destdir,
                        const std::string& extensionEntry) {
    const std::string dest = destdir + "/";
    // B keeps the dot: "film.mkv" gives "film.".
    const std::string B = N.substr(0, N.size() - ExtensionOf(N).size());
    std::vector<std::string> candidates = {B + "mpg", B + "avi", B + extensionEntry};
    if (extensionEntry == "Automatic") {
        for (const char* name : {"part1.mpg", "part1.avi", "00.mpg", "00.avi"}) {
            candidates.push_back(B + name);
        }
    } else {
        candidates.push_back(B + "part1." + extensionEntry);
        candidates.push_back(B + "00." + extensionEntry);
    }
    // The trees an AVCHD disc or USB output of this file leaves.
    const std::string stem = B.empty() ? B : B.substr(0, B.size() - 1);
    candidates.push_back(stem + "/BDMV/00001.m2ts");
    candidates.push_back(stem + "/AVCHD/BDMV/00001.MTS");
    for (const std::string& candidate : candidates) {
        if (HasContent(dest + candidate)) {
            return true;
        }
    }
    return false;
}

bool IsLaterSegment(const std::string& N, const std::string& folder) {
    const std::string path = folder + "/" + N;
    return FirstTsSegment(path) != path;
}

std::vector<std::string> scandir(JobQueue& queue, const std::string& FolderPath,
                                 const JobSettings& settings, const ScanOptions& options,
                                 const std::string& topFolder, ScanSkips* skips) {
    Scanner scanner(queue, settings, options, topFolder);
    scanner.scan(FolderPath);
    if (skips) {
        *skips = scanner.skips;
    }
    return std::move(scanner.keys);
}

}  // namespace korvane
