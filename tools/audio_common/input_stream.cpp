/*
 * Reads a tool's input through a plain file descriptor, hiding the short reads of pipes from the
 * caller.
 */
#include "input_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tool_error.h"

namespace korvane::tools {

InputStream::InputStream(const std::string& path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        name_ = "standard input";
        return;
    }
    name_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw ToolError("cannot open " + path + ": " + SystemMessage(errno));
    }
    // Set only for a descriptor opened here, so the destructor leaves standard input open.
    owned_ = true;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputStream::~InputStream() {
    if (owned_) {
        ::close(fd_);
    }
}

// A count below size means the input has ended, and callers may stop on it without another call. A
// read interrupted by a signal (EINTR) is retried, not reported.
size_t InputStream::read(void* buffer, size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    // A pipe hands over at most its capacity per call, so keep reading until the block is full.
    while (done < size) {
        const ssize_t got = ::read(fd_, bytes + done, size - done);
        if (got > 0) {
            done += size_t(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            throw ToolError("cannot read " + name_ + ": " + SystemMessage(errno));
        }
    }
    return done;
}

}  // namespace korvane::tools
