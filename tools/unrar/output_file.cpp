#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
    name_ = name;
    Arm(folderFd, name);
    // Unlink first and create exclusively: whatever had the name (a stale file, a link planted
    // to redirect the data) is gone, and O_EXCL with O_NOFOLLOW makes a new file or fails.
    if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        const int unlinkError = errno;
        name_.clear();
        Disarm();
        return Fail("cannot replace", unlinkError);
    }
    fd_ = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0666);
    if (fd_ < 0) {
        const int openError = errno;
        name_.clear();
        Disarm();
        return Fail("cannot create", openError);
    }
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
