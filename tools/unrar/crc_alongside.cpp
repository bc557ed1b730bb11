/*
 * Sums blocks on a second thread, handing over one at a time: busy_ is set by the caller and
 * cleared by the thread, and changed_ signals both directions under mutex_.
 */
#include "crc_alongside.h"

#include <zlib.h>

namespace korvane::unrar {

CrcAlongside::CrcAlongside() : crc_(crc32(0, nullptr, 0)), thread_([this] { Run(); }) {}

CrcAlongside::~CrcAlongside() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CrcAlongside::Start(const void* data, size_t size) {
    {
        std::lock_guard lock(mutex_);
        data_ = data;
        size_ = size;
        busy_ = true;
    }
    changed_.notify_all();
}

void CrcAlongside::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

uint32_t CrcAlongside::value() {
    Wait();
    std::lock_guard lock(mutex_);
    return uint32_t(crc_);
}

void CrcAlongside::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        // busy_ is tested before quit_, so a block already started is still summed before the
        // thread ends.
        if (busy_) {
            const void* data = data_;
            const size_t size = size_;
            uLong crc = crc_;
            // Summing runs unlocked; data_ and crc_ stay put because the next Start() must follow
            // a Wait().
            lock.unlock();
            crc = crc32_z(crc, static_cast<const Bytef*>(data), size);
            lock.lock();
            crc_ = crc;
            busy_ = false;
            changed_.notify_all();
        } else {
            return;
        }
    }
}

}  // namespace korvane::unrar
