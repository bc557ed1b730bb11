#pragma once

// Writes of the transport-stream writer done on a thread of their own, so that the kernel's
// copy into the page cache overlaps the packetising of the next buffer. One write is in flight
// at a time; drain() is the point where the file is as the caller wrote it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tsmuxer {

class BackgroundWriter {
  public:
    BackgroundWriter();
    // Waits for the write in flight; its error, if any, is dropped.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Starts writing size bytes to fd (named `name` in messages) after the write in flight has
    // ended; the bytes must stay untouched until the next drain(). Throws the MuxError of the
    // write before, if it failed.
    void write(int fd, const uint8_t* data, size_t size, const std::string& name);
    // Waits until nothing is in flight; throws the MuxError of a write that failed.
    void drain();

  private:
    void run();
    void waitIdle(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string name_;
    bool busy_ = false;
    bool quit_ = false;
    std::string error_;
    std::thread thread_;
};

// The whole of size bytes written to fd, retrying after signals; throws MuxError naming `name`.
void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& name);

}  // namespace tsmuxer
