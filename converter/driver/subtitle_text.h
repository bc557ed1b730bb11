#pragma once

// The text steps of the subtitle preparation for the AVCHD text track: re-flowing long lines,
// repairing an SRT file and turning ASS/SSA events into SRT entries. Each takes a file's bytes and
// returns the bytes to write. A byte is one character (Windows code page 1252), so UTF-8 text
// passes through untouched and only ever breaks at spaces. Lines read may end in LF (as the Linux
// tools write them) or CR LF; the results always end their lines in CR LF.

#include <string>

namespace korvane {

// Every line of `text` re-flowed at single spaces so that no rebuilt line reaches `width`
// characters, unless one word alone is that long. Empty lines at the start are dropped, later
// ones kept.
std::string WrapText(const std::string& text, int width);

// An SRT file made safe for the muxer: lines wrapped under 60 columns, entries that start or end
// inside the first second and entries of zero length dropped, the rest renumbered from 1. A
// leading UTF-8 byte-order mark stays at the start.
std::string RepairSrt(const std::string& bytes);

// The Dialogue events of an ASS or SSA file as a finished SRT file: basic style tags as SRT tags,
// other override blocks removed, lines wrapped under 60 columns, the same entries dropped as by
// `RepairSrt`. A leading UTF-8 byte-order mark stays at the start. Needs no `RepairSrt` after it.
std::string AssToSrt(const std::string& bytes);

}  // namespace korvane
