#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output_file.h"

namespace korvane::unrar {

// Writes a member's data on a thread of its own, summing its CRC-32 there too, while the caller
// goes on reading: reading, checking and writing overlap. Pieces are copied into a small ring
// of buffers, so the caller's buffer is free again as soon as Put() returns; a full ring makes
// Put() wait for the writer. The output file must outlive this object.
class WriteBehind {
  public:
    explicit WriteBehind(OutputFile& output);
    // Ends the writer; pieces not written by then are dropped (the caller is failing anyway).
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues a piece that belongs at `offset` (pieces come in order, as for OutputFile::Write).
    // False once a write has failed: the output file's error() says why.
    bool Put(const void* data, size_t size, int64_t offset);
    // The buffer of the next free slot, waiting for one when the ring is full, and its capacity;
    // nullptr once a write has failed. The caller fills it and hands it on with Queue(), which
    // spares the copy of Put() for data read straight into the ring.
    char* Claim(size_t& capacity);
    // Queues the claimed slot holding `size` bytes that belong at `offset`.
    void Queue(size_t size, int64_t offset);
    // Waits until every queued piece is written; false when a write failed.
    bool Drain();
    // The CRC-32 of every piece written so far; valid after Drain().
    uint32_t crc() const { return crc_; }

  private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        int64_t offset = 0;
    };
    void Run();

    OutputFile& output_;
    std::vector<Slot> slots_;
    size_t next_ = 0;    // the slot Put() fills next
    size_t oldest_ = 0;  // the slot the writer takes next
    size_t queued_ = 0;
    bool failed_ = false;
    bool quit_ = false;
    uint32_t crc_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace korvane::unrar
