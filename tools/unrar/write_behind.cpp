#include "write_behind.h"

#include "crc32.h"

#include <algorithm>
#include <cstring>

namespace korvane::unrar {

namespace {

// A slot holds what fits in the processor's second-level cache, so that the copy into it is
// still there when the writer sums and writes it; eight of them let the reader run ahead by
// a couple of megabytes.
constexpr size_t kSlotSize = size_t(256) << 10;
constexpr size_t kSlots = 8;

}  // namespace

WriteBehind::WriteBehind(OutputFile& output) : output_(output), slots_(kSlots) {
    for (Slot& slot : slots_) {
        slot.bytes = std::make_unique<char[]>(kSlotSize);
    }
    thread_ = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool WriteBehind::Put(const void* data, size_t size, int64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        size_t capacity = 0;
        char* slot = Claim(capacity);
        if (!slot) {
            return false;
        }
        const size_t piece = std::min(size, capacity);
        std::memcpy(slot, bytes, piece);
        Queue(piece, offset);
        bytes += piece;
        offset += int64_t(piece);
        size -= piece;
    }
    return true;
}

char* WriteBehind::Claim(size_t& capacity) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failed_ || queued_ < slots_.size(); });
        if (failed_) {
            return nullptr;
        }
    }
    // The slot is the caller's until it is queued: the writer touches queued slots only.
    capacity = kSlotSize;
    return slots_[next_].bytes.get();
}

void WriteBehind::Queue(size_t size, int64_t offset) {
    Slot& slot = slots_[next_];
    slot.size = size;
    slot.offset = offset;
    {
        std::lock_guard lock(mutex_);
        next_ = (next_ + 1) % slots_.size();
        ++queued_;
    }
    changed_.notify_all();
}

bool WriteBehind::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || queued_ == 0; });
    return !failed_;
}

void WriteBehind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (queued_ > 0 && !failed_); });
        if (quit_) {
            return;
        }
        const Slot& slot = slots_[oldest_];
        lock.unlock();
        crc_ = Crc32(crc_, slot.bytes.get(), slot.size);
        const bool written = output_.Write(slot.bytes.get(), slot.size, slot.offset);
        lock.lock();
        oldest_ = (oldest_ + 1) % slots_.size();
        --queued_;
        failed_ = !written;
        changed_.notify_all();
    }
}

}  // namespace korvane::unrar
