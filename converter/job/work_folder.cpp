#include "converter/job/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "common/file_helpers.h"

namespace korvane {

namespace {

int OpenLock(const std::string& folder, bool create) {
    const std::string lock = folder + "/" + std::string(kWorkFolderLock);
    // O_NONBLOCK: a FIFO or device that a user's folder holds under the lock's name is opened
    // without waiting (and then refused as no regular file).
    return ::open(lock.c_str(),
                  O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : O_NONBLOCK), 0600);
}

// True when the lock file open at fd holds korvane's signature.
bool Signed(int fd) {
    char text[64];
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    return got == static_cast<ssize_t>(kWorkFolderSignature.size()) &&
           std::string_view(text, size_t(got)) == kWorkFolderSignature;
}

// The name mkdtemp gives: the prefix and six letters or digits.
bool WorkFolderName(std::string_view name) {
    if (name.size() != kWorkFolderPrefix.size() + 6 ||
        name.substr(0, kWorkFolderPrefix.size()) != kWorkFolderPrefix) {
        return false;
    }
    for (const char c : name.substr(kWorkFolderPrefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool WorkFolder::create(const std::string& tempfolder) {
    remove();
    std::string pattern = tempfolder + "/" + std::string(kWorkFolderPrefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    const int lock = OpenLock(pattern, true);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 ||
        ::write(lock, kWorkFolderSignature.data(), kWorkFolderSignature.size()) !=
            static_cast<ssize_t>(kWorkFolderSignature.size())) {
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
        if (WorkFolderName(name)) {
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
        // Without a lock file that holds korvane's signature the folder is not korvane's (or is
        // one whose korvane died before it signed it: empty, and left alone all the same).
        const int lock = OpenLock(folder, false);
        struct stat lockInfo {};
        // flock conflicts between open files, so a lock held by this very process (a job that
        // is running now) refuses too.
        const bool abandoned = lock >= 0 && ::fstat(lock, &lockInfo) == 0 &&
                               S_ISREG(lockInfo.st_mode) && Signed(lock) &&
                               ::flock(lock, LOCK_EX | LOCK_NB) == 0;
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
