/*
 * Reads SubRip text into cues with times on the 90 kHz clock. ReadSrtFile loads the bytes and
 * passes them to ParseSrt, which checks the encoding, splits the text into trimmed lines and walks
 * them once. During the walk a time line opens a cue and the lines after it are appended to the
 * last cue in the list. Errors carry a line number counted from 1, and ReadSrtFile puts the file's
 * path in front.
 */
#include "srt_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "mux_error.h"

namespace tsmuxer {

namespace {

// RFC 3629: well-formed UTF-8, no overlong forms or surrogates. Returns the offset of the first
// bad byte, or npos.
size_t FirstInvalidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // `min` is the smallest code point that needs this many bytes, which is how overlong forms
        // are caught below.
        uint32_t min = 0, code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte.
        if (i + size_t(extra) >= text.size()) {
            return i;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return i;
            }
            // Each following byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80, for instance, decodes to 0, which is below its `min` of 0x80.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return i;
        }
        i += size_t(extra) + 1;
    }
    return std::string::npos;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// Leading spaces are allowed, but an empty or blank line is no number. Trailing blanks would fail
// the test, so callers pass lines that went through TrimRight.
bool IsNumber(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') {
        ++i;
    }
    if (i == line.size()) {
        return false;
    }
    for (; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    return true;
}

struct Times {
    int64_t start, end;
};

// "H:MM:SS,mmm --> H:MM:SS,mmm", with "." accepted for "," and anything after the second time
// (some files carry position hints there) ignored.
std::optional<Times> ParseTimeLine(const std::string& line) {
    static const std::regex kTimeLine(
        R"(^\s*(\d{1,3}):(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d{1,3}):(\d{1,2}):(\d{1,2})[,.](\d{1,3})(\s.*)?$)");
    std::smatch m;
    if (!std::regex_match(line, m, kTimeLine)) {
        return std::nullopt;
    }
    // `first` is the group of the hours; minutes, seconds and fraction are the three after it.
    // 00:01:02,500 gives 62500 ms, or 5625000 ticks. Minutes or seconds above 59 give -1, which
    // makes the whole line no time line.
    auto ms = [&](int first) {
        std::string fraction = m[first + 3].str();
        while (fraction.size() < 3) {
            fraction += '0';  // ",5" is half a second
        }
        const int64_t minutes = std::stoll(m[first + 1].str());
        const int64_t seconds = std::stoll(m[first + 2].str());
        if (minutes > 59 || seconds > 59) {
            return int64_t(-1);
        }
        return int64_t(((std::stoll(m[first].str()) * 60 + minutes) * 60 + seconds) * 1000 +
                       std::stoll(fraction));
    };
    const int64_t start = ms(1), end = ms(5);
    if (start < 0 || end < 0) {
        return std::nullopt;
    }
    return Times{start * 90, end * 90};
}

}  // namespace

std::vector<SubtitleCue> ParseSrt(const std::string& bytes) {
    // The mark has to go first, or it would stick to the first line and keep it from being read as
    // a cue number.
    std::string text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    const size_t bad = FirstInvalidUtf8(text);
    if (bad != std::string::npos) {
        // Newlines before the bad byte plus one, the same numbering as the `where` text below.
        const int line = 1 + int(std::count(text.begin(), text.begin() + long(bad), '\n'));
        throw MuxError("subtitle line " + std::to_string(line) + ": the text is not UTF-8");
    }

    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // getline cuts at the LF, so the CR of a CR LF pair is still there. It goes before
            // TrimRight, which would stop at it.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(TrimRight(line));
        }
    }

    std::vector<SubtitleCue> cues;
    bool inCue = false;  // collecting text lines of cues.back()
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "subtitle line " + std::to_string(i + 1) + ": ";
        if (line.empty()) {
            inCue = false;
            continue;
        }
        std::optional<Times> times = ParseTimeLine(line);
        // A number that no time line follows may be subtitle text, such as a line reading "42". It
        // falls through to the text below once a cue exists.
        if (!times && IsNumber(line)) {
            // A cue number: the next line must be its time line.
            if (i + 1 < lines.size() && ParseTimeLine(lines[i + 1])) {
                continue;
            }
            if (cues.empty()) {
                throw MuxError(where +
                               "expected a time line such as "
                               "\"00:00:01,000 --> 00:00:02,500\" after the cue number");
            }
        }
        // Inside a cue a time line opens a new one just when a number stands right before it,
        // which covers files without a blank line between cues. Otherwise it is kept as text.
        if (times && (!inCue || (i > 0 && IsNumber(lines[i - 1])))) {
            if (times->end < times->start) {
                throw MuxError(where + "the cue ends before it starts");
            }
            cues.push_back({times->start, times->end, {}});
            inCue = true;
            continue;
        }
        if (cues.empty()) {
            throw MuxError(where +
                           "expected a cue number or a time line such as "
                           "\"00:00:01,000 --> 00:00:02,500\"");
        }
        // Text, also after a stray blank line inside a cue.
        std::string& cueText = cues.back().text;
        // The separator goes between lines, so the text neither starts nor ends with a line break.
        if (!cueText.empty()) {
            cueText += '\n';
        }
        cueText += line;
        inCue = true;
    }
    // Done after the walk: had such a cue been skipped at its time line, its text would have been
    // added to the cue before it.
    std::erase_if(cues, [](const SubtitleCue& cue) { return cue.end == cue.start; });
    if (cues.empty()) {
        throw MuxError("the subtitle file holds no cue");
    }
    return cues;
}

std::vector<SubtitleCue> ReadSrtFile(const std::string& path) {
    // Binary mode leaves the line ends as they are; ParseSrt handles both kinds.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MuxError("cannot read subtitle file \"" + path + "\": " + std::strerror(errno));
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        throw MuxError("cannot read subtitle file \"" + path + "\"");
    }
    try {
        return ParseSrt(content.str());
    } catch (const MuxError& error) {
        throw MuxError("\"" + path + "\": " + error.what());
    }
}

}  // namespace tsmuxer
