#pragma once

// SubRip (.srt) subtitles in UTF-8: numbered cues, each with a time line
//   00:01:02,500 --> 00:01:04,000
// and one or more lines of text that may carry the HTML-like tags <i>, <b>, <u>, <s> and
// <font color="...">.

#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer {

struct SubtitleCue {
    int64_t start = 0;  // 90 kHz
    int64_t end = 0;    // 90 kHz, after start
    std::string text;   // UTF-8, lines separated by '\n', SRT tags kept
};

// Cues in file order. A byte-order mark is skipped, CR LF and LF both end lines, cues of zero
// length are dropped. Text that is not UTF-8, a malformed time line, a cue that ends before it
// starts or a file without any cue throws MuxError naming the line.
std::vector<SubtitleCue> ParseSrt(const std::string& bytes);

// ParseSrt on the file's content; an unreadable file throws MuxError naming it.
std::vector<SubtitleCue> ReadSrtFile(const std::string& path);

}  // namespace tsmuxer
