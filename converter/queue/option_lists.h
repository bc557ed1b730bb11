#pragma once

#include <array>
#include <string_view>

namespace korvane {

// The fixed drop-down lists of the Configuration page. Jobs carry list texts (or, for the split
// size, the entry's size) in their columns, so the window and the batch mode share these.

inline constexpr std::array<std::string_view, 3> kTranscodeEntries = {"Automatic", "Always",
                                                                      "Never"};
inline constexpr std::array<std::string_view, 3> kOutputTypeEntries = {"File", "AVCHD - Disc",
                                                                       "AVCHD - USB"};
inline constexpr std::array<std::string_view, 6> kExtensionEntries = {"Automatic", "mpg", "m2ts",
                                                                      "vob",       "mp4", "avi"};
inline constexpr std::array<std::string_view, 4> kCodecEntries = {
    "MPEG-2 (Fast)", "XviD (Medium)", "x264 (Slow)", "x264 High Bitrate (Slow)"};

// A File Splitting entry and its item data: the part size in KiB, "0" for no splitting.
struct SplitEntry {
    std::string_view text;
    std::string_view kib;
};
inline constexpr std::array<SplitEntry, 8> kSplitEntries = {{
    {"None", "0"},
    {"FAT32 (4GB)", "4194303"},
    {"DVD-5 (4.7GB)", "4590207"},
    {"DVD-9 (8.5GB)", "8343423"},
    {"Blu-Ray (25GB)", "24438783"},
    {"Memory Stick (1GB)", "976562"},
    {"Memory Stick (2GB)", "1953124"},
    {"Memory Stick (4GB)", "3906248"},
}};

}  // namespace korvane
