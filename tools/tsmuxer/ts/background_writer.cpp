/*
 * Hands one buffer at a time to a worker thread. The mutex guards the request fields, and busy_
 * marks them as taken from write() until run() has finished the bytes. A failure on the worker is
 * kept as text in error_ and thrown on the caller's thread by the next write() or drain().
 */
#include "ts/background_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mux_error.h"

namespace tsmuxer {

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw MuxError("cannot write \"" + name + "\": " + std::strerror(errno));
        }
        // write() may accept fewer bytes than asked, so the loop goes on with the rest.
        data += put;
        size -= size_t(put);
    }
}

// thread_ is declared last, so the mutex, condition and flags exist before run() uses them.
BackgroundWriter::BackgroundWriter() : thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::unique_lock lock(mutex_);
        waitIdle(lock);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::waitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
}

void BackgroundWriter::write(int fd, const uint8_t* data, size_t size, const std::string& name) {
    {
        std::unique_lock lock(mutex_);
        waitIdle(lock);
        // error_ is not cleared, so after one failure later calls throw too.
        if (!error_.empty()) {
            throw MuxError(error_);
        }
        fd_ = fd;
        data_ = data;
        size_ = size;
        name_ = name;
        busy_ = true;
    }
    changed_.notify_all();
}

void BackgroundWriter::drain() {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    if (!error_.empty()) {
        throw MuxError(error_);
    }
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_) {
            return;
        }
        const int fd = fd_;
        const uint8_t* data = data_;
        const size_t size = size_;
        const std::string name = name_;
        lock.unlock();
        std::string error;
        try {
            WriteAll(fd, data, size, name);
        } catch (const MuxError& e) {
            error = e.what();
        }
        lock.lock();
        if (error_.empty()) {
            error_ = std::move(error);
        }
        busy_ = false;
        // Callers and the worker wait on the same condition, hence notify_all.
        changed_.notify_all();
    }
}

}  // namespace tsmuxer
