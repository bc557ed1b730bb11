#pragma once

// The transport-stream check: a TS or M2TS file read packet by packet as the console's demuxer
// reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/check/breach.h"
#include "converter/check/file_growth.h"

namespace korvane {

struct TsCheckOptions {
    bool part = false;       // one part of a split output (each must fit FAT32 unless
                             // splitsize is larger)
    bool lpcmmark = false;   // LPCM audio needs korvane's mark in the first packet
    bool treeclip = false;   // a clip of an AVCHD tree: 192-byte packets, Blu-ray PIDs
    uint64_t splitsize = 0;  // bytes a part may hold, 0 when unknown
    // Bytes each of the threads that read the bulk of a large file takes at a time; 0 for
    // the usual size (tests make it small to check small files the way large ones are).
    size_t unit = 0;
};

struct TsStream {
    int pid = 0;
    int type = 0;  // stream_type of the PMT
};

// What the check learnt of the file on the way, for the tree checks.
struct TsFacts {
    int packetsize = 0;  // 188 or 192, 0 when neither
    uint64_t packets = 0;
    std::vector<TsStream> streams;
    int width = 0;  // the video's picture, 0 when unknown
    int height = 0;
    // Packets (counted from 0) of the video PID that start a PES, for the EP map check.
    std::vector<uint64_t> videostarts;
    // Of those, the ones whose picture playback can start at (H.264 IDR or I picture, MPEG-2
    // I picture); read for AVCHD clips only.
    std::vector<uint64_t> videokeys;
    int videopid = -1;
};

// Checks the file at path, adding each breach to report.
TsFacts CheckTransportStream(const std::string& path, const TsCheckOptions& options,
                             CheckReport& report);

// Checks the file open on fd at path while its writer is still writing it, reading what it
// holds as it grows, and adds each breach to report once growth says the writer has ended:
// the breaches CheckTransportStream would find in the finished file. Nothing (and report
// untouched) when the file was abandoned first.
std::optional<TsFacts> FollowTransportStream(int fd, const std::string& path,
                                             const TsCheckOptions& options, FileGrowth& growth,
                                             CheckReport& report);

// The mark korvane writes into the first packet of a file with LPCM audio (00 00 B0 11 at
// the PAT's pointer field, FF FF FF FF 60 bytes further on).
bool HasLpcmMark(const std::string& path);

}  // namespace korvane
