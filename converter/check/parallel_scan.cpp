/*
 * Cuts a byte range of a transport stream into equal units, which worker threads claim in rising
 * order, and joins their scans in file order on the calling thread. The units share a ring of
 * slots, and a slot's stamp hands it back and forth: a worker fills the slot after reading its
 * unit's even stamp, and the calling thread appends the scans after reading the odd one, then
 * stamps the slot for a later unit. The first unit that ends early settles the result, and no unit
 * after it is appended.
 */
#include "converter/check/parallel_scan.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane {

namespace {

struct Unit {
    // 2k: free for unit k; 2k + 1: unit k scanned; kStopped: the threads stop.
    std::atomic<uint64_t> stamp{0};
    PacketScan scan;
    PictureScan pictures;
    bool withpictures = false;
    ParallelScanEnd end;
};

constexpr uint64_t kStopped = ~uint64_t(0);
// Units scanned ahead of the one being put together: enough that a thread seldom waits for
// that (on a busy machine the waking thread may wait its turn for milliseconds).
constexpr uint64_t kSlots = 64;

// As many bytes as the file gives, up to want, stopping at its end or at an error.
size_t ReadFully(int fd, uint8_t* buffer, size_t want, uint64_t offset) {
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, buffer + got, want - got, off_t(offset + got));
        // A signal can interrupt the read before it gives any bytes; without the retry the file
        // would seem cut there.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    return got;
}

// Bytes [start, end) of fd scanned into unit.
template <int psize>
void ScanUnit(int fd, uint64_t start, uint64_t end, std::vector<uint8_t>& buffer, Unit& unit) {
    uint64_t offset = start;
    unit.end = {};
    // A tail shorter than a packet is not scanned and sets neither flag: 400 bytes of 188-byte
    // packets end at offset 376.
    while (offset + psize <= end) {
        const size_t want = size_t(std::min<uint64_t>(buffer.size(), end - offset));
        const size_t got = ReadFully(fd, buffer.data(), want, offset);
        const size_t whole = got / psize;
        const uint8_t* p = buffer.data();
        for (size_t i = 0; i < whole; ++i, p += psize, offset += psize) {
            const uint8_t* packet = p;
            if constexpr (psize == 192) {
                // The stamp is the low 30 bits of the big-endian prefix; the top two bits would
                // upset the wrap test in PacketScan.
                unit.scan.arrival((uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) &
                                  0x3FFFFFFF);
                packet += 4;
            }
            if (packet[0] != 0x47) {
                // The offset has not been advanced yet, so it is that of the packet without its
                // sync byte.
                unit.end = {offset, true, false};
                return;
            }
            // Packets are numbered from the start of the file, not of the unit, so appending needs
            // no renumbering.
            const PacketScan::Packet read = unit.scan.packet(packet, offset / psize);
            if (unit.withpictures && read.payload > 0 && read.pid == unit.scan.videopid &&
                read.pid != 0 && read.pid != unit.scan.pmtpid) {
                unit.pictures.packet(packet + read.payload, 188 - read.payload, read.start,
                                     offset / psize);
            }
        }
        // The whole packets of a short read are already scanned, so offset lies after the last of
        // them.
        if (got < want) {
            unit.end = {offset, false, true};
            return;
        }
    }
    unit.end = {offset, false, false};
}

}  // namespace

ParallelScanEnd ScanInParallel(int fd, uint64_t from, uint64_t size, int psize, size_t unit,
                               size_t piece, int threads, PacketScan& whole,
                               PictureScan* pictures) {
    // Both sizes are rounded down to whole packets, at least one, so no packet straddles two units
    // or two reads: a unit of 1000 bytes becomes 940 for 188-byte packets.
    unit = std::max<size_t>(unit / psize, 1) * psize;
    piece = std::max<size_t>(std::min(piece, unit) / psize, 1) * psize;
    // Rounded up, so the last unit may be shorter. The subtraction is unsigned, so size must not
    // be below from; when they are equal, count is 0 and no slot is touched.
    const uint64_t count = (size - from + unit - 1) / unit;
    // The vector gets its final size here, since a Unit holds an atomic and cannot be moved.
    std::vector<Unit> units(std::min<uint64_t>(count, kSlots));
    for (size_t i = 0; i < units.size(); ++i) {
        units[i].stamp.store(2 * i, std::memory_order_relaxed);
        units[i].scan.pmtpid = whole.pmtpid;
        units[i].scan.pcrpid = whole.pcrpid;
        units[i].scan.videopid = whole.videopid;
        units[i].withpictures = pictures != nullptr;
        units[i].pictures.videotype = pictures ? pictures->videotype : 0;
    }
    auto scan = [&](uint64_t index, Unit& slot, std::vector<uint8_t>& buffer) {
        slot.scan.reset();
        slot.pictures.reset();
        const uint64_t start = from + index * unit;
        const uint64_t end = std::min<uint64_t>(start + unit, size);
        // The packet size becomes a compile-time constant for the packet loop; anything but 192 is
        // scanned as 188.
        if (psize == 192) {
            ScanUnit<192>(fd, start, end, buffer, slot);
        } else {
            ScanUnit<188>(fd, start, end, buffer, slot);
        }
    };
    std::atomic<uint64_t> claimed{0};
    auto work = [&] {
        std::vector<uint8_t> buffer(piece);
        for (;;) {
            // Relaxed is enough: the counter only gives out distinct numbers, while the stamps
            // order the slots' contents.
            const uint64_t index = claimed.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) {
                return;
            }
            // With 64 slots, unit 70 uses slot 6 and waits for stamp 140, which is stored once
            // unit 6 has been appended.
            Unit& slot = units[index % units.size()];
            // Wait until the unit this slot held before is put together.
            for (uint64_t stamp = slot.stamp.load(std::memory_order_acquire); stamp != 2 * index;
                 stamp = slot.stamp.load(std::memory_order_acquire)) {
                if (stamp == kStopped) {
                    return;
                }
                slot.stamp.wait(stamp, std::memory_order_acquire);
            }
            scan(index, slot, buffer);
            slot.stamp.store(2 * index + 1, std::memory_order_release);
            // The calling thread and a worker with a later unit may wait on the same slot, so
            // waking just one could wake the wrong one.
            slot.stamp.notify_all();
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Out of threads: those started do the work, or this one alone.
    }
    ParallelScanEnd end{from, false, false};
    // Without workers one slot is enough: it is scanned and appended in turn, and its stamp plays
    // no part.
    if (workers.empty()) {
        std::vector<uint8_t> buffer(piece);
        for (uint64_t index = 0; index < count; ++index) {
            scan(index, units[0], buffer);
            whole.append(units[0].scan);
            if (pictures) {
                pictures->append(units[0].pictures);
            }
            end = units[0].end;
            if (end.synclost || end.cut) {
                break;
            }
        }
        return end;
    }
    for (uint64_t index = 0; index < count; ++index) {
        Unit& slot = units[index % units.size()];
        for (uint64_t stamp = slot.stamp.load(std::memory_order_acquire); stamp != 2 * index + 1;
             stamp = slot.stamp.load(std::memory_order_acquire)) {
            slot.stamp.wait(stamp, std::memory_order_acquire);
        }
        whole.append(slot.scan);
        if (pictures) {
            pictures->append(slot.pictures);
        }
        end = slot.end;
        if (end.synclost || end.cut) {
            break;
        }
        // The slot is given away only after its scans and end are taken, as its next worker resets
        // them.
        slot.stamp.store(2 * (index + units.size()), std::memory_order_release);
        slot.stamp.notify_all();
    }
    for (Unit& slot : units) {
        slot.stamp.store(kStopped, std::memory_order_release);
        slot.stamp.notify_all();
    }
    // The workers use this function's locals by reference, so it must not return before they have
    // ended.
    for (std::thread& worker : workers) {
        worker.join();
    }
    return end;
}

}  // namespace korvane
