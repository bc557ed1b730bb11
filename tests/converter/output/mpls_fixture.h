#pragma once

// Small Blu-ray playlists (MPLS) laid out as the muxer writes them, and a reader that walks
// one by its own lengths and addresses, for the tests of the playlist patch.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

struct FixtureItem {
    std::string clip;  // "00001"
    uint32_t in = 0;   // 45 kHz
    uint32_t out = 0;
    int audio = 1;  // audio streams beside the one video stream (13 make an item of 256 bytes)
};

struct FixtureMark {
    uint16_t item = 0;
    uint32_t time = 0;
};

// Header (40 bytes), AppInfoPlayList (18), the play list with its items, the marks, and, when
// extension is true, 8 bytes of extension data after the marks with its address in the header.
std::string BuildPlaylist(const std::vector<FixtureItem>& items,
                          const std::vector<FixtureMark>& marks, bool extension = false);

struct ReadItem {
    std::string clip;
    uint32_t in = 0;
    uint32_t out = 0;
    uint32_t length = 0;
};

struct ReadMark {
    uint8_t type = 0;
    uint16_t item = 0;
    uint32_t time = 0;
};

// A playlist as read back; ok is false (with the reason in error) when its lengths, counts and
// addresses do not agree with each other and with the file's size.
struct ReadPlaylist {
    bool ok = false;
    std::string error;
    std::vector<ReadItem> items;
    std::vector<ReadMark> marks;
    std::string extension;  // the bytes at the extension address to the end, "" for none
};

ReadPlaylist ParsePlaylist(const std::string& bytes);

// A clip-info file (CLPI) with one H.264 stream on PID 0x1011 whose presentation runs from
// start to end (45 kHz), without an EP map: enough for libbluray to list a playlist's titles.
std::string BuildClipInfo(uint32_t start, uint32_t end, uint32_t packets);

uint32_t Be32(const std::string& bytes, size_t at);

}  // namespace korvane::test
