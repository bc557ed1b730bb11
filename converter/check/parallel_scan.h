#pragma once

// The bulk of a transport stream scanned on several threads: each reads its own units of the
// file and scans their packets while they are still in its CPU cache, and the units' scans
// are put together in file order.

#include <cstddef>
#include <cstdint>

#include "converter/check/packet_scan.h"
#include "converter/check/picture_scan.h"

namespace korvane {

struct ParallelScanEnd {
    uint64_t offset = 0;    // the byte after the last whole packet scanned
    bool synclost = false;  // the packet at offset has no sync byte
    bool cut = false;       // a read came back short at offset: the file ended or failed there
};

// Scans the packets of psize bytes (188, or 192 with an arrival time stamp) in bytes
// [from, size) of fd, from a packet boundary, in units of unit bytes, appending them to
// whole (whose PIDs the units' scans take), and when pictures is given, the video's pictures
// to it. Reads in pieces of piece bytes. With no threads (or none that could start) the
// units are scanned on the calling thread.
ParallelScanEnd ScanInParallel(int fd, uint64_t from, uint64_t size, int psize, size_t unit,
                               size_t piece, int threads, PacketScan& whole,
                               PictureScan* pictures = nullptr);

}  // namespace korvane
