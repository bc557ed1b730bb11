/*
 * Takes an advisory lock on a per-user file and keeps the descriptor open for as long as the
 * object lives.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "system_helpers.h"

namespace korvane {

std::string InstanceLock::LockPath(const std::string& programName) {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec)) {
            folder = runtime;
        }
    }
    if (folder.empty()) {
        folder = TempFolderPath();
    }
    // Outside $XDG_RUNTIME_DIR the folder is shared by every user: keep one lock per user.
    return folder + "/" + programName + "-" + std::to_string(::getuid()) + ".lock";
}

InstanceLock::InstanceLock(const std::string& programName) {
    const std::string path = LockPath(programName);
    // O_CLOEXEC keeps the descriptor out of programs this process executes: an inherited copy
    // would hold the lock on after this process had ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock() {
    // Closing the descriptor drops the lock. The file itself stays, since unlinking it could let
    // two processes hold locks on different files at one path.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace korvane
