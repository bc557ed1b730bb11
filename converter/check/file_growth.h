#pragma once

// A file that its writer, another process, is still writing: how far it has got, and word
// from whoever waits for the writer that it has ended or that the file is no longer wanted.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korvane {

class FileGrowth {
  public:
    // The writer has ended well: the file is complete. (A writer that failed is abandoned.)
    void end();
    // The file is no longer wanted: every wait returns at once.
    void abandon();
    bool ended() const;
    bool abandoned() const;

    // The size of fd's file now.
    static uint64_t size(int fd);
    // Waits until fd's file holds more than have bytes, the writer has ended or the file is
    // abandoned; the file's size then.
    uint64_t waitBeyond(int fd, uint64_t have);
    // Waits until the writer has ended or the file is abandoned; the file's size then.
    uint64_t waitForEnd(int fd);
    // Whether the writer has ended or the file is abandoned; when neither, first waits a
    // moment for either.
    bool settled();

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool abandoned_ = false;
};

}  // namespace korvane
