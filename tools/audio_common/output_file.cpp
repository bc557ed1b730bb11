#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace korvane::tools {

namespace {

// Large enough that the write calls cost nothing next to the audio work, small enough that
// the growing file still moves the converter's progress bar smoothly.
constexpr size_t kBlockSize = 512 * 1024;

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw ToolError("cannot create " + path + ": " + SystemMessage(errno));
    }
    struct stat info {};
    removable_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    buffer_.reserve(kBlockSize);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        if (removable_) {
            ::unlink(path_.c_str());
        }
    }
}

void OutputFile::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const size_t room = kBlockSize - buffer_.size();
        const size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == kBlockSize) {
            flush();
        }
    }
}

void OutputFile::writeAt(uint64_t offset, const void* data, size_t size) {
    flush();
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd_, bytes, size, off_t(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fail("write to", put < 0 ? errno : ENOSPC);
        }
        bytes += put;
        size -= size_t(put);
        offset += uint64_t(put);
    }
}

void OutputFile::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fail("write to", put < 0 ? errno : ENOSPC);
        }
        done += size_t(put);
    }
    written_ += done;
    buffer_.clear();
}

void OutputFile::commit() {
    flush();
    // A file system that reports a full disk only when the data reaches it (NFS, FUSE) does so
    // here, so a failed close counts like a failed write.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        if (removable_) {
            ::unlink(path_.c_str());
        }
        throw ToolError("cannot finish " + path_ + ": " + SystemMessage(error));
    }
}

void OutputFile::fail(const std::string& action, int error) {
    throw ToolError("cannot " + action + " " + path_ + ": " + SystemMessage(error));
}

}  // namespace korvane::tools
