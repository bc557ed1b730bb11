#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace korvane::unrar {

// The CRC-32 of extracted data, summed on a thread of its own while the caller writes the same
// block: the check costs no time of its own as long as writing takes longer than summing.
// Blocks are summed in the order they are started; a block must stay valid until Wait().
class CrcAlongside {
  public:
    CrcAlongside();
    ~CrcAlongside();
    CrcAlongside(const CrcAlongside&) = delete;
    CrcAlongside& operator=(const CrcAlongside&) = delete;

    // Starts summing a block; the one before must have been waited for.
    void Start(const void* data, size_t size);
    // Waits until the started block is summed (returns at once when none is).
    void Wait();
    // The CRC-32 of every block summed so far.
    uint32_t value();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    const void* data_ = nullptr;
    size_t size_ = 0;
    bool busy_ = false;
    bool quit_ = false;
    unsigned long crc_;
    std::thread thread_;
};

}  // namespace korvane::unrar
