#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvane {

// Suffixes of a job's temp files ({workdir}/{fileprefix}{suffix}), in the order the clean-up
// removes them. The last one is the run log.
inline constexpr std::array<std::string_view, 17> kTempSuffixes = {
    ".m2split.txt", ".mux.avi.m2ts", ".mux.avi", ".unrar.mkv", ".h264",    ".ac3",
    ".temp.ac3",    ".mpg",          ".srt",     ".ass",       ".ssa",     ".avi",
    ".log",         ".ts",           ".lpcm",    ".meta",      ".dos.txt",
};

// {workdir}/{fileprefix}{suffix}. A file name holds at most 255 bytes; a source name near
// that limit keeps only as much of its stem as leaves room for the suffix. The work folder is
// the job's own, so a cut stem cannot meet a file of anyone else.
inline std::string TempFileName(const std::string& workdir, const std::string& fileprefix,
                                std::string_view suffix) {
    constexpr size_t kNameMax = 255;
    std::string stem = fileprefix;
    if (stem.size() + suffix.size() > kNameMax) {
        stem.resize(kNameMax - suffix.size());
    }
    return workdir + "/" + stem + std::string(suffix);
}

inline constexpr std::string_view kRunLogSuffix = ".dos.txt";
inline constexpr std::string_view kWriteTestMarker = "/.korvane.write.test";

}  // namespace korvane
