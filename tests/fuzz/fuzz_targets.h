#pragma once

// The parsers of our own tools, each as one function over arbitrary bytes. The fuzzers
// (fuzz_main.cpp, built by scripts/fuzz.sh under the address and undefined-behaviour
// sanitizers) drive them with libFuzzer; the regression test runs every input kept under
// regressions/<target>/ through the same function in the normal test suite.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::fuzz {

// RAR headers: the tool's own walk over the headers, then libarchive's listing through the
// tool's reader.
void FuzzRar(const uint8_t* data, size_t size);
// DTS frames: the stream reader over the bytes as standard input, each frame into a burst.
void FuzzDts(const uint8_t* data, size_t size);
// Code-page names and text: "NAME\nTEXT", resolved and converted as win_iconv does.
void FuzzWinIconv(const uint8_t* data, size_t size);
// The own tools' command lines (NUL between arguments), with the numbers fixpcm, dtsinpcm and
// aften read from them, and fixpcm's channel reordering of the rest.
void FuzzCommandLine(const uint8_t* data, size_t size);
// mkvmerge's JSON identification, as the mkvextract adapter reads it.
void FuzzMkvmergeJson(const uint8_t* data, size_t size);
// mediainfo's text report (titles and tags in it come from the file) into the converter's
// layout, and the restoring of file names in it.
void FuzzMediainfoReport(const uint8_t* data, size_t size);
// The subtitle text steps (repair of SRT, ASS to SRT, wrapping).
void FuzzSubtitleText(const uint8_t* data, size_t size);

// The target of that name; nullptr for an unknown name.
using Target = void (*)(const uint8_t*, size_t);
Target TargetNamed(const std::string& name);

}  // namespace korvane::fuzz
