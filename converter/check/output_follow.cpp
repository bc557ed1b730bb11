/*
 * Checks a transport stream on a second thread while its writer is still producing it, then lets
 * that report stand in for a later check. The thread waits for the file to appear, follows it to
 * the end and stores the report with the file's identity. finish() or the destructor joins the
 * thread, and result_ is read only after that join, so it needs no lock. describes() later
 * compares the stored identity with the file at a path.
 */
#include "converter/check/output_follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvane {

namespace {

// The first bytes kept of a followed file: its first packets, where the patches go.
constexpr size_t kHead = 4096;

std::string Head(int fd) {
    std::string head(kHead, '\0');
    // pread leaves the descriptor's offset alone. A shorter file gives a shorter string, and a
    // failed read an empty one.
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? size_t(got) : 0);
    return head;
}

bool SameOptions(const TsCheckOptions& a, const TsCheckOptions& b) {
    return a.part == b.part && a.lpcmmark == b.lpcmmark && a.treeclip == b.treeclip &&
           a.splitsize == b.splitsize;
}

}  // namespace

bool FollowedCheck::describes(const std::string& path, const TsCheckOptions& checked) const {
    if (!SameOptions(options, checked)) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // The head is read last, once the cheaper tests pass; it shows a change in the first bytes
    // even where size and time agree.
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device &&
                      st.st_ino == inode && uint64_t(st.st_size) == size &&
                      st.st_mtim.tv_sec == modified.tv_sec &&
                      st.st_mtim.tv_nsec == modified.tv_nsec && Head(fd) == head;
    ::close(fd);
    return same;
}

OutputFollow::OutputFollow(std::string path, const TsCheckOptions& options)
    : path_(std::move(path)), options_(options) {
    try {
        thread_ = std::thread([this] { follow(); });
    } catch (const std::system_error&) {
        // No thread: the output is checked once it is written, as any other.
    }
}

OutputFollow::~OutputFollow() {
    // Abandoning comes before the join, so the thread's waits return instead of holding the
    // destructor until the writer ends.
    growth_.abandon();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<FollowedCheck> OutputFollow::finish() {
    growth_.end();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Empty when no thread started or the follow gave no facts. The result is moved out, so call
    // this once.
    return std::move(result_);
}

void OutputFollow::follow() {
    // The writer creates the file when it starts; until then there is nothing to read.
    int fd = -1;
    for (;;) {
        // Read before the open: a file created just before the end is still found by this last
        // try.
        const bool over = growth_.ended() || growth_.abandoned();
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || over) {
            break;
        }
        growth_.settled();
    }
    if (fd < 0) {
        return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FollowedCheck check;
    check.options = options_;
    struct stat st {};
    std::optional<TsFacts> facts =
        FollowTransportStream(fd, path_, options_, growth_, check.report);
    // Taken after the follow returns, so size and time are those of the file as it was left then.
    if (facts && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        check.facts = std::move(*facts);
        check.head = Head(fd);
        check.device = st.st_dev;
        check.inode = st.st_ino;
        check.size = uint64_t(st.st_size);
        check.modified = st.st_mtim;
        result_ = std::move(check);
    }
    ::close(fd);
}

}  // namespace korvane
