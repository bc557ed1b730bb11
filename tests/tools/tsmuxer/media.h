#pragma once

// Test media made with ffmpeg's lavfi sources, once per build tree, and a way to run a mux.

#include <string>
#include <vector>

#include "test_support.h"

namespace tsmuxer_test {

// The path of a named medium (see media.cpp), made on first use.
std::string Media(const std::string& name);

// Writes a mux description (MUXOPT line with the converter's fixed options plus `extraOptions`,
// then the stream lines, CR LF line ends, a final empty line) and runs the tool on it.
korvane::test::RunResult Mux(const korvane::test::TempDir& dir,
                             const std::vector<std::string>& streamLines, const std::string& output,
                             const std::string& extraOptions = "");

// "\"path\"".
std::string Quoted(const std::string& path);

// A number printed by ffprobe for one entry (-show_entries stream=NAME), -1 when absent.
double ProbeNumber(const std::string& file, const std::string& stream, const std::string& entry);
std::string ProbeText(const std::string& file, const std::string& stream, const std::string& entry);

}  // namespace tsmuxer_test
