// Deleting sources once they are converted. Deletion is final, so every rule here errs on the
// side of keeping: only the files that make up the source set are matched, links are never
// followed, and the destination, the temp folder and the program folder always stay.

#include "converter/queue/source_deletion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/queue/config_rules.h"
#include "converter/queue/output_record.h"

namespace korvane {

namespace {

using DevIno = std::pair<dev_t, ino_t>;

bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - FileNameOf(path).size());
}

// Regular, non-hidden files of a folder whose names pass the test.
template <typename Test>
std::vector<std::string> MatchingFiles(const std::string& folder, Test matches) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !matches(name)) {
            continue;
        }
        struct stat st {};
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found.push_back(path);
        }
    }
    ::closedir(dir);
    return found;
}

// The name of the external subtitle file of a source, as the worker looks for it.
std::string SubtitleFileOf(const std::string& F) {
    const std::string lower = ToLower(F);
    std::string S = F.substr(0, F.size() - ExtensionOf(F).size());
    if (!S.empty() && S.back() == '.') {
        S.pop_back();
    }
    if (EndsWith(lower, ".0000.ts") || EndsWith(lower, ".0001.ts")) {
        S.erase(S.size() >= 5 ? S.size() - 5 : 0);
    }
    S += ".srt";
    if (EndsWith(lower, ".rar")) {
        const struct {
            size_t tail;
            const char* first;
        } volumes[] = {{12, ".part001."}, {11, ".part01."}, {10, ".part1."}};
        for (const auto& v : volumes) {
            if (lower.size() < v.tail) {
                continue;
            }
            const std::string tail = lower.substr(lower.size() - v.tail);
            if (tail.rfind(".part", 0) == 0 && tail.rfind(v.first, 0) != 0) {
                return F.substr(0, F.size() - v.tail) + ".srt";
            }
        }
    }
    return S;
}

// The segments of a numbered recording "name.NNNN.ts": every "name.<digits>.ts" beside it.
std::vector<std::string> SegmentsOf(const std::string& F) {
    const std::string folder = FolderOf(F);
    const std::string name = FileNameOf(F);
    const std::string stem = name.substr(0, name.size() - 8) + ".";
    return MatchingFiles(folder, [&](const std::string& candidate) {
        if (candidate.size() <= stem.size() + 3 || candidate.compare(0, stem.size(), stem) != 0 ||
            !EndsWithNoCase(candidate, ".ts")) {
            return false;
        }
        return AllDigits(
            std::string_view(candidate).substr(stem.size(), candidate.size() - stem.size() - 3));
    });
}

// The volumes of a RAR set: "name.partN.rar" (any count of digits) for the newer naming,
// "name.rar" with "name.rNN" for the older one.
std::vector<std::string> VolumesOf(const std::string& F) {
    const std::string lower = ToLower(F);
    int n = 0;
    if (EndsWith(lower, ".part001.rar")) {
        n = 3;
    } else if (EndsWith(lower, ".part01.rar")) {
        n = 2;
    } else if (EndsWith(lower, ".part1.rar")) {
        n = 1;
    }
    const std::string folder = FolderOf(F);
    const std::string name = FileNameOf(F);
    if (n != 0) {
        const std::string stem = name.substr(0, name.size() - size_t(n) - 9) + ".";
        return MatchingFiles(folder, [&](const std::string& candidate) {
            const std::string low = ToLower(candidate);
            if (candidate.compare(0, stem.size(), stem) != 0 || !EndsWith(low, ".rar") ||
                low.compare(stem.size(), 4, "part") != 0) {
                return false;
            }
            const size_t digits = stem.size() + 4;
            return candidate.size() > digits + 4 && AllDigits(std::string_view(candidate).substr(
                                                        digits, candidate.size() - digits - 4));
        });
    }
    const std::string stem = name.substr(0, name.size() - 4) + ".";
    return MatchingFiles(folder, [&](const std::string& candidate) {
        if (candidate.size() <= stem.size() || candidate.compare(0, stem.size(), stem) != 0) {
            return false;
        }
        const std::string extension = ToLower(candidate.substr(stem.size()));
        return extension == "rar" || (extension.size() >= 2 && extension[0] == 'r' &&
                                      AllDigits(std::string_view(extension).substr(1)));
    });
}

struct TreeGuard {
    std::set<DevIno> kept;
    dev_t device = 0;
};

// Empties the folder open as dirfd and removes it from its parent. Works through descriptors
// relative to the folder, so a link planted while it runs cannot lead it elsewhere.
void RemoveTree(int parentfd, const std::string& name, const TreeGuard& guard) {
    const int fd =
        ::openat(parentfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat self {};
    if (::fstat(fd, &self) != 0 || self.st_dev != guard.device ||
        guard.kept.count({self.st_dev, self.st_ino})) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Files go first, then the folders collected once the listing is complete.
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.empty() || entryName[0] == '.') {
            continue;  // hidden entries stay, and so does their folder
        }
        struct stat st {};
        if (::fstatat(fd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(entryName);
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            ::unlinkat(fd, entryName.c_str(), 0);
        }
    }
    for (const std::string& folder : folders) {
        RemoveTree(fd, folder, guard);
    }
    ::closedir(dir);  // closes fd
    ::unlinkat(parentfd, name.c_str(), AT_REMOVEDIR);
}

bool Succeeded(const std::string& text) {
    const std::string status = BaseStatus(text);
    return status == "Completed" || status == "Skipped";
}

}  // namespace

void deltree(const std::string& FolderPath, const KeptFolders& kept) {
    if (FolderPath.empty() || IsSameFolder(FolderPath, "/")) {
        return;
    }
    if (const char* home = std::getenv("HOME"); home && IsSameFolder(FolderPath, home)) {
        return;
    }
    for (const std::string& folder : kept.folders) {
        if (IsSameOrInside(FolderPath, folder)) {
            return;
        }
    }
    struct stat st {};
    if (::lstat(FolderPath.c_str(), &st) != 0) {
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        ::unlink(FolderPath.c_str());  // the link goes, what it points at stays
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        return;
    }
    TreeGuard guard;
    guard.device = st.st_dev;
    for (const std::string& folder : kept.folders) {
        struct stat k {};
        if (!folder.empty() && ::stat(folder.c_str(), &k) == 0) {
            guard.kept.insert({k.st_dev, k.st_ino});
        }
    }
    std::string path = FolderPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::string parent = FolderOf(path);
    const int parentfd =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentfd < 0) {
        return;
    }
    RemoveTree(parentfd, FileNameOf(path), guard);
    ::close(parentfd);
}

std::vector<std::string> SourceFilesOf(const std::string& F, bool subtitleFromFile) {
    std::vector<std::string> files;
    const std::string lower = ToLower(F);
    if (subtitleFromFile) {
        const std::string S = SubtitleFileOf(F);
        if (!S.empty() && FileExists(S)) {
            files.push_back(S);
        }
    }
    if (EndsWith(lower, ".mkv") || EndsWith(lower, ".ts")) {
        if (FileExists(F)) {
            files.push_back(F);
        }
    }
    if (EndsWith(lower, ".0000.ts") || EndsWith(lower, ".0001.ts")) {
        for (const std::string& segment : SegmentsOf(F)) {
            if (segment != F) {
                files.push_back(segment);
            }
        }
    }
    if (EndsWith(lower, ".rar")) {
        for (const std::string& volume : VolumesOf(F)) {
            files.push_back(volume);
        }
    }
    return files;
}

void dodelete(JobQueue& queue, const std::string& fileid, const std::string& programFolder) {
    const JobRow* row = queue.findByKey(fileid);
    // Only a source whose output this is: one this run made from it, or a "Skipped" output
    // that was made from this very source, never another film's of the same name.
    if (!row || row->columns[colDeleteAfter] != "1" || !Succeeded(row->columns[colStatus]) ||
        !row->converted) {
        return;
    }
    const std::string F = row->columns[colFullPath];
    const std::string dest = row->columns[colDestDir];
    // A source that lies in the destination tree is next to the outputs; it stays.
    if (F.empty() || IsSameOrInside(F, dest)) {
        return;
    }
    const bool directory = row->columns[colMode] == "Directory";
    const std::string T = row->columns[colSourceDir];
    // A scan follows links to folders; a file found through one lies outside the folder the
    // user asked to delete, and stays.
    if (!directory || IsSameOrInside(F, T)) {
        std::vector<std::string> files = SourceFilesOf(F, row->columns[colSubsFromFile] == "1");
        if (!row->madefrom.empty()) {
            // A recording: exactly the segments that were joined, no other of a like name.
            std::erase_if(files, [](const std::string& file) {
                const std::string lower = ToLower(file);
                return EndsWith(lower, ".ts") || EndsWith(lower, ".m2ts");
            });
            files.insert(files.end(), row->madefrom.begin(), row->madefrom.end());
        }
        for (const std::string& file : files) {
            if (!IsSameOrInside(file, dest)) {
                RemoveFile(file);
            }
        }
    }
    if (!directory) {
        return;
    }
    for (int position = 1; position <= queue.count(); ++position) {
        if (queue.column(position, colSourceDir) == T &&
            (!Succeeded(queue.column(position, colStatus)) || !queue.at(position)->converted)) {
            return;  // the folder stays until the last of its jobs has succeeded
        }
    }
    if (T.empty() || IsSameOrInside(T, dest)) {
        return;
    }
    // The process must not stand in the folder it deletes.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd && IsSameOrInside(cwd, T) && !programFolder.empty()) {
        (void)::chdir(programFolder.c_str());
    }
    std::free(cwd);
    const KeptFolders kept{{dest, row->columns[colTempDir], programFolder}};
    for (int pass = 0; pass < 3 && FolderExists(T); ++pass) {
        deltree(T, kept);
    }
}

}  // namespace korvane
