#pragma once

// Code under test that opens a FIFO waits for its other end, which no one opens: the test would
// hang. A FifoRescue opens both ends after a grace time, so the call returns and the test can
// fail instead, and tells whether it had to.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::test {

class FifoRescue {
  public:
    explicit FifoRescue(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(3))
        : path_(std::move(path)), grace_(grace), thread_([this] { run(); }) {}
    ~FifoRescue() { finish(); }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // Ends the watch; true when the code under test had waited on the FIFO.
    bool finish() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return rescued_;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        if (wake_.wait_for(hold, grace_, [this] { return done_; })) {
            return;
        }
        rescued_ = true;
        // A reader waiting in open() gets a writer that leaves soon (so it reads to the end); a
        // writer gets a reader that stays until the watch ends (so it never meets a broken pipe).
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (writer >= 0) {
            ::close(writer);
        }
        hold.lock();
        wake_.wait(hold, [this] { return done_; });
        if (reader >= 0) {
            ::close(reader);
        }
    }

    std::string path_;
    std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

}  // namespace korvane::test
