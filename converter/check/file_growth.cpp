#include "converter/check/file_growth.h"

#include <sys/stat.h>

#include <chrono>

namespace korvane {

namespace {

// How long a reader that has caught up with the writer sleeps before it looks again: the
// muxer writes about 2 GB/s from the page cache, so a few MiB come in meanwhile, which the
// reader takes in a fraction of that time.
constexpr std::chrono::milliseconds kPoll{2};

}  // namespace

void FileGrowth::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void FileGrowth::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

bool FileGrowth::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool FileGrowth::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

uint64_t FileGrowth::size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool FileGrowth::settled() {
    std::unique_lock lock(mutex_);
    if (ended_ || abandoned_) {
        return true;
    }
    changed_.wait_for(lock, kPoll);
    return false;
}

uint64_t FileGrowth::waitBeyond(int fd, uint64_t have) {
    for (;;) {
        const uint64_t now = size(fd);
        if (now > have || settled()) {
            // Once the writer has ended, the size taken after that is the file's last.
            return now > have ? now : size(fd);
        }
    }
}

uint64_t FileGrowth::waitForEnd(int fd) {
    while (!settled()) {
    }
    return size(fd);
}

}  // namespace korvane
