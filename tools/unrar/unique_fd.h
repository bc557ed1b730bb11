#pragma once

// A file descriptor that is closed when its owner goes, whichever way.

#include <unistd.h>

#include <utility>

namespace korvane::unrar {

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, -1 when none.
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace korvane::unrar
