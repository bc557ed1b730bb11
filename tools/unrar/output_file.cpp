#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::unrar {

namespace {

// What a signal handler needs to remove the unfinished file. A handler can reach nothing but
// static storage, so this record is the tool's one piece of global state; it is filled before
// it is armed and read only by the handler.
struct PendingRemoval {
    int folderFd = -1;
    char name[NAME_MAX + 1] = {};
    volatile sig_atomic_t armed = 0;
};
PendingRemoval pending;

extern "C" void RemoveAndDie(int signalNumber) {
    if (pending.armed) {
        ::unlinkat(pending.folderFd, pending.name, 0);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void InstallHandlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action = {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    // Past a file-size limit the kernel would kill the tool with SIGXFSZ, leaving the partial
    // file behind; ignored, the write fails with EFBIG and takes the ordinary failure path.
    ::signal(SIGXFSZ, SIG_IGN);
}

void Arm(int folderFd, const std::string& name) {
    pending.armed = 0;
    pending.folderFd = folderFd;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.armed = 1;
}

void Disarm() {
    pending.armed = 0;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!finished_) {
        Remove();
    }
}

bool OutputFile::Create(int folderFd, const std::string& name, const std::string& shownPath) {
    shownPath_ = shownPath;
    if (name.size() > NAME_MAX) {
        return Fail("cannot create", ENAMETOOLONG);
    }
    InstallHandlers();
    folderFd_ = folderFd;
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A FIFO, a device, a folder or a link of the name is not this tool's to remove or
        // replace, nor to write into.
        if (!S_ISREG(st.st_mode)) {
            error_ = "refusing to replace " + shownPath + ": it is not a regular file";
            return false;
        }
        // A regular file of the name stays until the member is whole: the member is written
        // beside it and takes its name in Finish().
        target_ = name;
        for (int n = 0; n < 1000 && fd_ < 0; ++n) {
            name_ = ".unrar-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
            fd_ = ::openat(folderFd, name_.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) {
                break;
            }
        }
    } else {
        // Nothing of the name: the member carries its final name from the first byte on.
        name_ = name;
        fd_ = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
    }
    if (fd_ < 0) {
        const int openError = errno;
        name_.clear();
        target_.clear();
        return Fail("cannot create", openError);
    }
    Arm(folderFd, name_);
    return true;
}

bool OutputFile::Write(const void* data, size_t size, int64_t offset) {
    if (offset < length_) {
        return Fail("data out of order for", EINVAL);
    }
    if (offset > length_) {
        if (::lseek(fd_, offset, SEEK_SET) < 0) {
            return Fail("cannot seek in", errno);
        }
        length_ = offset;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail("cannot write", errno);
        }
        bytes += written;
        size -= size_t(written);
        length_ += written;
    }
    return true;
}

bool OutputFile::Finish() {
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) {
        return Fail("cannot write", errno);
    }
    if (!target_.empty()) {
        // Over the regular file that was there, never over what took its place meanwhile.
        struct stat st {};
        if (::fstatat(folderFd_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode)) {
            return Fail("refusing to replace", EEXIST);
        }
        if (::renameat(folderFd_, name_.c_str(), folderFd_, target_.c_str()) != 0) {
            return Fail("cannot replace", errno);
        }
    }
    finished_ = true;
    Disarm();
    return true;
}

bool OutputFile::Fail(const std::string& what, int errorNumber) {
    error_ = what + " " + shownPath_ + ": " + std::strerror(errorNumber);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    Remove();
    return false;
}

void OutputFile::Remove() {
    if (!name_.empty()) {
        ::unlinkat(folderFd_, name_.c_str(), 0);
        name_.clear();
    }
    Disarm();
}

}  // namespace korvane::unrar
