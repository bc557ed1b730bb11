#pragma once

// An independent reader of the Blu-ray/AVCHD tree the muxer writes, for the tests: it walks
// every structure of index.bdmv, MovieObject.bdmv, the playlist and each clip-info file,
// checks signatures, lengths, start addresses, counts and cross references (play items to clip
// files, STN table to ProgramInfo, EP map to the clip's packets, BACKUP copies), and returns
// what it read so that tests can compare it with what they asked for.

#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer_test {

struct TreeEntryPoint {
    uint64_t pts = 0;  // 90 kHz, as far as the EP map keeps it (bits 9 and up)
    uint32_t spn = 0;
};

struct TreeStreamInfo {
    uint16_t pid = 0;
    uint8_t codingType = 0;
    std::string lang;  // audio and PG
};

struct TreeClip {
    std::string name;  // "00001"
    uint32_t packets = 0;
    uint32_t start = 0, end = 0;  // 45 kHz, SequenceInfo
    std::vector<TreeStreamInfo> streams;
    std::vector<TreeEntryPoint> entries;
};

struct TreePlayItem {
    std::string clip;
    uint32_t in = 0, out = 0;  // 45 kHz
    int connection = 0;
    std::vector<TreeStreamInfo> stn;  // video, audio, PG in table order
};

struct TreeMark {
    int item = 0;
    uint32_t time = 0;  // 45 kHz
};

struct TreeReport {
    std::vector<std::string> errors;
    std::string version;  // "0200" or "0100"
    std::vector<TreeClip> clips;
    std::vector<TreePlayItem> items;
    std::vector<TreeMark> marks;
    bool showsFirstPg = false;  // the title's movie object switches PG stream 1 on
    // Playlist time of each mark from the start of the film, in 45 kHz.
    std::vector<uint32_t> markFilmTimes() const;
    uint32_t duration() const;  // 45 kHz, sum of the play items
};

TreeReport CheckTree(const std::string& root);

// For the clip's entry points at the given indexes: the packet at the entry's SPN must start
// the PES of an IDR picture on the video PID whose PTS the entry names. Returns the faults.
std::vector<std::string> CheckEntryPoints(const std::string& root, const TreeClip& clip,
                                          const std::vector<size_t>& which);

}  // namespace tsmuxer_test
