#include "converter/job/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "common/file_helpers.h"

namespace korvane {

namespace {

// A folder whose lock file is missing may be one that another korvane has only just made:
// it counts as abandoned once it is this old.
constexpr time_t kUnlockedGraceSeconds = 60;

int OpenLock(const std::string& folder, bool create) {
    const std::string lock = folder + "/" + std::string(kWorkFolderLock);
    return ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0),
                  0600);
}

}  // namespace

bool WorkFolder::create(const std::string& tempfolder) {
    remove();
    std::string pattern = tempfolder + "/" + std::string(kWorkFolderPrefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    const int lock = OpenLock(pattern, true);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0) {
            ::close(lock);
        }
        deltree(pattern);
        return false;
    }
    path_ = pattern;
    lock_ = lock;
    return true;
}

void WorkFolder::remove() {
    if (!path_.empty()) {
        deltree(path_);
        path_.clear();
    }
    // The lock goes last: until the folder is gone nobody else may take it for abandoned.
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

int RemoveStaleWorkFolders(const std::string& tempfolder) {
    DIR* dir = ::opendir(tempfolder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > kWorkFolderPrefix.size() &&
            name.substr(0, kWorkFolderPrefix.size()) == kWorkFolderPrefix) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);

    int removed = 0;
    for (const std::string& name : names) {
        const std::string folder = tempfolder + "/" + name;
        struct stat info {};
        // Only real folders of this user: never a link, never someone else's folder.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        const int lock = OpenLock(folder, false);
        bool abandoned;
        if (lock >= 0) {
            // flock conflicts between open files, so a lock held by this very process (a job
            // that is running now) refuses too.
            abandoned = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        } else {
            abandoned = std::time(nullptr) - info.st_mtime > kUnlockedGraceSeconds;
        }
        if (abandoned) {
            deltree(folder);
            ++removed;
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
    return removed;
}

}  // namespace korvane
