#include "segment_joiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>

#include "common/file_helpers.h"
#include "common/regular_file.h"

namespace korvane {

std::vector<std::string> SegmentChain(const std::string& first) {
    std::vector<std::string> chain{first};
    for (std::string next = NextSegmentFile(first); !next.empty(); next = NextSegmentFile(next)) {
        chain.push_back(next);
    }
    return chain;
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Copies bytes from one descriptor to another: in the kernel where it can, else through one
// buffer of the largest transfer size.
class Copier {
  public:
    // Bytes moved by one transfer of at most `want` bytes; 0 on end, error or a full disk.
    uint64_t transfer(int in, int out, uint64_t want) {
        if (kernelCopy_) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (copied >= 0) {
                return static_cast<uint64_t>(copied);
            }
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EBADF) {
                return 0;
            }
            kernelCopy_ = false;  // this kernel or file system refuses: read and write instead
        }
        if (!buffer_) {
            buffer_ = std::make_unique<char[]>(kMaxTransfer);
        }
        ssize_t got;
        do {
            got = ::read(in, buffer_.get(), want);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return 0;
        }
        size_t put = 0;
        while (put < static_cast<size_t>(got)) {
            const ssize_t n = ::write(out, buffer_.get() + put, static_cast<size_t>(got) - put);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            put += static_cast<size_t>(n);
        }
        return put;
    }

  private:
    bool kernelCopy_ = true;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

JoinResult JoinSegments(const std::string& first, const std::string& output,
                        const std::string& progress) {
    JoinResult result;
    const std::vector<std::string> chain = SegmentChain(first);
    // Each segment is copied up to the length it had when the total was taken: a recording
    // that is still being written then joins to exactly the total the converter measured, and
    // no percentage can pass 100 or divide by a total of 0.
    std::vector<uint64_t> lengths;
    for (const std::string& segment : chain) {
        if (SameFile(segment, output) || (!progress.empty() && SameFile(segment, progress))) {
            result.refused = true;
            return result;
        }
        lengths.push_back(static_cast<uint64_t>(BigFileSize(segment)));
        result.total += static_cast<double>(lengths.back());
    }

    // A FIFO, a device, a folder or a link at the output or progress path is not catenor's to
    // remove or replace, nor to write into.
    if (OtherThanRegularAt(output) || (!progress.empty() && OtherThanRegularAt(progress))) {
        result.notfile = true;
        return result;
    }
    // The join is written beside the output and takes its name only once it is whole: a join
    // that fails leaves what stood there as it was.
    const size_t slash = output.rfind('/');
    std::string fresh = (slash == std::string::npos ? std::string() : output.substr(0, slash + 1)) +
                        ".catenor-XXXXXX";
    const int out = ::mkostemp(fresh.data(), O_CLOEXEC);
    if (out < 0) {
        fresh.clear();
    } else {
        ::fchmod(out, 0644);
    }
    int prog = -1;
    if (!progress.empty()) {
        RemoveFile(progress);
        prog = ::open(progress.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }

    // Reserve the blocks the join will fill without changing the file's length (the converter
    // judges the join by that length); a file system that cannot do so simply skips it.
    if (out >= 0 && result.total > 0) {
        ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(result.total));
    }
    Copier copier;
    std::string lastText;
    for (size_t index = 0; index < chain.size(); ++index) {
        const std::string& segment = chain[index];
        const uint64_t length = lengths[index];
        const int in = ::open(segment.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t position = 0;
        while (in >= 0 && out >= 0 && position < length) {
            const uint64_t want = std::min(kMaxTransfer, length - position);
            const uint64_t moved = copier.transfer(in, out, want);
            if (moved == 0) {
                break;
            }
            position += moved;
            result.written += static_cast<double>(moved);
            const double percent = std::floor(result.written / result.total * 100.0);
            const std::string text = " " + std::to_string(static_cast<long long>(percent));
            if (text != lastText && prog >= 0) {
                (void)!::write(prog, text.data(), text.size());
                lastText = text;
            }
        }
        if (in >= 0) {
            ::close(in);
        }
    }
    const bool closed = out >= 0 && ::close(out) == 0;
    if (prog >= 0) {
        ::close(prog);
    }
    if (closed && result.written == result.total) {
        // Renamed into place only over nothing or a regular file: what turned into something
        // else meanwhile stays.
        if (OtherThanRegularAt(output)) {
            result.notfile = true;
        } else {
            result.placed = ::rename(fresh.c_str(), output.c_str()) == 0;
        }
    }
    if (!result.placed && !fresh.empty()) {
        ::unlink(fresh.c_str());
    }
    return result;
}

}  // namespace korvane
