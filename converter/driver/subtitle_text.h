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

// An SRT file made safe for the muxer: lines wrapped under 60 columns, entries that end inside
// the first second (the lead-in's) and entries of zero length dropped, an entry that starts
// inside it and ends after it starting at 1 s, the rest renumbered from 1. A leading UTF-8
// byte-order mark stays at the start.
std::string RepairSrt(const std::string& bytes);

// The Dialogue events of an ASS or SSA file as a finished SRT file: basic style tags as SRT tags,
// other override blocks removed, lines wrapped under 60 columns, the same entries dropped as by
// `RepairSrt`. A leading UTF-8 byte-order mark stays at the start. Needs no `RepairSrt` after it.
std::string AssToSrt(const std::string& bytes);

// The ASS or SSA script as it is, less the Dialogue events that `AssToSrt` leaves out for their
// times (ending inside the film's first second), and with those that start inside it starting at
// 1 s, for a renderer that draws the script with its own styles. Reads the times at the usual places (Layer or Marked, Start, End).
std::string AssWithoutEarlyEvents(const std::string& bytes);

// True when the bytes are UTF-16: they open with FF FE or FE FF, or a zero byte is among the
// first three (a file without the mark; SRT and ASS text is never binary).
bool IsUtf16Text(const std::string& bytes);

// UTF-16 text (little endian unless it opens with FE FF or its first zero byte comes first) as
// UTF-8 opening with its byte-order mark EF BB BF; a character the text breaks off (an unpaired
// surrogate, an odd last byte) becomes U+FFFD. Text that is not UTF-16 is returned as it is.
// The line steps above work on bytes and must only ever see UTF-8 or a single-byte code page.
std::string Utf16ToUtf8(const std::string& bytes);

// True when the SRT text holds at least one timing line ("start --> end").
bool HasSrtCue(const std::string& bytes);

}  // namespace korvane
