#pragma once

// In-place patches of the AVCHD tree that the muxer writes: the lead-in clip put in front of
// the film in the playlist, and the packet count of a clip-info file. Both follow the Blu-ray
// database formats (MPLS playlist, CLPI clip information); numbers there are unsigned and
// big-endian, times in 45 kHz units.
//
// A file is only ever replaced by a consistent one: whatever a patch cannot handle leaves the
// file as it was and says why, so that the job can report it (the fix-ups never fail a job).

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// What a patch did: done, or why the file was left as it was.
struct PatchResult {
    bool done = false;
    std::string problem;  // empty when done
};

// The lead-in clip's span in the playlist: 600 s to 600.96 s of its own time line.
constexpr uint32_t kLeadInInTime = 27000000;
constexpr uint32_t kLeadInOutTime = 27043168;
// A patched playlist is this much longer: the new play item and the new mark.
constexpr size_t kPlaylistGrowth = 80;

// Inserts the lead-in clip m2ts (five digits, such as "00002") as the first play item of the
// playlist mpls, showing one H.264 stream on PID 0x1011 in 1080p or, for res "720p", 720p
// (23.976 frames per second), and a chapter mark on the lead-in in front of the playlist's
// marks, whose item numbers move with their items. The film's items and marks keep their
// times. The file grows by kPlaylistGrowth bytes.
//
// It handles the layout the muxer writes: play list at byte 58, a first play item shorter than
// 256 bytes, at least one mark, no sub-paths. Anything else is left unpatched.
PatchResult patchmpls(const std::string& mpls, const std::string& m2ts, const std::string& res);

// Sets number_of_source_packets of BDMV/CLIPINF/<m2tsfile>.clpi under brpath to the length of
// BDMV/STREAM/<m2tsfile>.m2ts in 192-byte packets (nearest whole number, halves to even), then
// copies the clip-info file over its copy in BDMV/BACKUP/CLIPINF (when the tree has that
// folder). The clip-info and stream files are never created.
PatchResult fixclpi(const std::string& brpath, const std::string& m2tsfile);

}  // namespace korvane
