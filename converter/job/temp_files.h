#pragma once

#include <array>
#include <string_view>

namespace korvane {

// Suffixes of a job's temp files ({workdir}/{fileprefix}{suffix}), in the order the clean-up
// removes them. The last one is the run log.
inline constexpr std::array<std::string_view, 17> kTempSuffixes = {
    ".m2split.txt", ".mux.avi.m2ts", ".mux.avi", ".unrar.mkv", ".h264",    ".ac3",
    ".temp.ac3",    ".mpg",          ".srt",     ".ass",       ".ssa",     ".avi",
    ".log",         ".ts",           ".lpcm",    ".meta",      ".dos.txt",
};

inline constexpr std::string_view kRunLogSuffix = ".dos.txt";
inline constexpr std::string_view kWriteTestMarker = "/.korvane.write.test";

}  // namespace korvane
