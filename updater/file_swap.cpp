#include "updater/file_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is only lasting once the folder that holds the names is on the disk too.
void SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A program by its first bytes: an ELF header or a "#!" line.
bool LooksLikeProgram(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char head[4] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return (got >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (got >= 2 && head[0] == '#' && head[1] == '!');
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

int CreateNewFile(const std::string& path) {
    const std::string name = path + ".new";
    ::unlink(name.c_str());
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool SyncAndClose(int fd) {
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool SwapIntoPlace(const std::string& path) {
    const std::string newName = path + ".new";
    const std::string oldName = path + ".old";
    ::unlink(oldName.c_str());

    // The replaced file's permission bits (read through a link, as the user sees them), so that
    // an updated tool stays executable.
    struct stat replaced {};
    if (::stat(path.c_str(), &replaced) == 0) {
        ::chmod(newName.c_str(), replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    } else {
        // A file new to the installation: runnable when it is a program, as an installer
        // would leave it, else readable; the user's umask applies to both.
        const mode_t mode = LooksLikeProgram(newName) ? 0755 : 0644;
        if (::chmod(newName.c_str(), mode & ~CurrentUmask()) != 0) {
            ::unlink(newName.c_str());
            return false;
        }
    }
    struct stat installed {};
    const bool present = ::lstat(path.c_str(), &installed) == 0;
    if (present && S_ISDIR(installed.st_mode)) {
        ::unlink(newName.c_str());
        return false;  // a file never replaces a folder with everything in it
    }
    bool renamedAside = false;
    if (present) {
        // A second name keeps the installed file in place until the new one replaces it in a
        // single rename. Where the file system has no hard links it moves aside instead.
        if (::link(path.c_str(), oldName.c_str()) != 0) {
            if (::rename(path.c_str(), oldName.c_str()) != 0) {
                return false;
            }
            renamedAside = true;
        }
    }
    if (::rename(newName.c_str(), path.c_str()) != 0) {
        if (renamedAside) {
            ::rename(oldName.c_str(), path.c_str());
        }
        SyncFolder(path);
        return false;
    }
    SyncFolder(path);
    ::unlink(oldName.c_str());
    return Exists(path);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const int fd = CreateNewFile(path);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ::close(fd);
            ::unlink((path + ".new").c_str());
            return false;
        }
        done += static_cast<size_t>(written);
    }
    if (!SyncAndClose(fd) || ::rename((path + ".new").c_str(), path.c_str()) != 0) {
        ::unlink((path + ".new").c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

}  // namespace korvane
