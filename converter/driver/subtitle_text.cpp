// Subtitle text: line wrapping, SRT repair and ASS/SSA to SRT, on bytes.

#include "converter/driver/subtitle_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/text_helpers.h"

namespace korvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kBlockBreak = "\r\n\r\n";
// Lines of the text track are wrapped to stay under this many columns.
constexpr int kSubtitleWidth = 60;

// Pieces of `text` between the separators; an empty text is one empty piece and a separator at
// the end leaves an empty last piece, so joining the pieces gives the text back.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, begin)) {
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

// Lines end in CR LF on Windows, but mkvextract and ffmpeg on Linux may end them in a bare LF:
// either is a line break, so that such a file is not read as one long line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines = Split(text, "\n");
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].ends_with('\r')) {
            lines[i].remove_suffix(1);
        }
    }
    return lines;
}

std::string_view PieceOrEmpty(const std::vector<std::string_view>& pieces, size_t index) {
    return index < pieces.size() ? pieces[index] : std::string_view();
}

// The film's first second belongs to the lead-in: entries wholly inside it are left out, and
// an entry that starts inside it and ends after it starts where it ends. The test is on the
// text of the time, as written, so it needs the two-digit hours that SRT times have.
bool InFirstSecond(std::string_view time) {
    return time.starts_with("00:00:00");
}
constexpr std::string_view kLeadInEnd = "00:00:01,000";

// The start an entry keeps: its own, or the end of the lead-in second.
std::string_view KeptStart(std::string_view start) {
    return InFirstSecond(start) ? kLeadInEnd : start;
}

// Whether an entry from start to end shows anything after the lead-in second.
bool ShowsAfterLeadIn(std::string_view start, std::string_view end) {
    return !InFirstSecond(end) && end != KeptStart(start);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// ASS/SSA times are H:MM:SS.CC; SRT wants HH:MM:SS,MMM. Padding with a zero at each end is
// enough for the one-digit hours and two-digit centiseconds that every ASS writer uses.
std::string SrtTime(std::string_view assTime) {
    std::string time = "0" + std::string(assTime) + "0";
    ReplaceAll(time, ".", ",");
    return time;
}

// Style tags that SRT knows become SRT tags, line breaks become real ones, and every other
// override block ("{\pos(10,10)}", "{\i1\b1}") goes; a brace without a backslash is plain text.
std::string SrtEventText(std::string text) {
    static constexpr std::pair<std::string_view, std::string_view> kTags[] = {
        {"{\\i1}", "<i>"},   {"{\\i0}", "</i>"}, {"{\\b1}", "<b>"}, {"{\\b0}", "</b>"},
        {"{\\u1}", "<u>"},   {"{\\u0}", "</u>"}, {"{\\s1}", "<s>"}, {"{\\s0}", "</s>"},
        {"\\N", kLineBreak}, {"\\n", kLineBreak}};
    for (const auto& [tag, replacement] : kTags) {
        ReplaceAll(text, tag, replacement);
    }
    for (size_t rounds = text.size(); rounds > 0; --rounds) {
        const size_t open = text.find("{\\");
        if (open == std::string::npos) {
            break;
        }
        const size_t close = text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        text.erase(open, close - open + 1);
    }
    return text;
}

// 1-based positions of the event fields that the conversion reads; 0 while unknown.
struct EventFields {
    size_t start = 0;
    size_t end = 0;
    size_t text = 0;
};

// The layout that both the SSA v4 and the ASS v4+ event formats have by default
// ("Marked"/"Layer", Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text). libass
// falls back to it too when a file has no Format line before its first event.
constexpr EventFields kDefaultEventFields{2, 3, 10};

// The places (from 1) of the start, end and text in an [Events] Format line's list of names;
// 0 for a name it lacks.
EventFields EventFieldsOf(std::string_view list) {
    EventFields fields;
    const std::vector<std::string_view> names = Split(list, ",");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = ToLower(TrimSpaces(names[i]));
        if (name == "start") {
            fields.start = i + 1;
        } else if (name == "end") {
            fields.end = i + 1;
        } else if (name == "text") {
            fields.text = i + 1;
        }
    }
    return fields;
}

}  // namespace

std::string WrapText(const std::string& text, int width) {
    std::string wrapped;
    bool started = false;
    for (std::string_view line : SplitLines(text)) {
        if (!started && line.empty()) {
            continue;
        }
        if (started) {
            wrapped += kLineBreak;
        }
        started = true;
        const std::vector<std::string_view> words = Split(line, " ");
        wrapped += words.front();
        // Lengths count bytes, so a UTF-8 line wraps a little early but never inside a character.
        long long length = static_cast<long long>(words.front().size());
        for (size_t i = 1; i < words.size(); ++i) {
            const long long wordLength = static_cast<long long>(words[i].size());
            if (length + 1 + wordLength >= width) {
                wrapped += kLineBreak;
                length = wordLength;
            } else {
                wrapped += ' ';
                length += 1 + wordLength;
            }
            wrapped += words[i];
        }
    }
    return wrapped;
}

std::string RepairSrt(const std::string& bytes) {
    std::string_view text = bytes;
    std::string repaired;
    if (text.starts_with(kByteOrderMark)) {
        repaired = kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    // Wrapping first also turns every line break into CR LF, so blocks split cleanly below.
    const std::string wrapped = WrapText(std::string(text), kSubtitleWidth);
    int counter = 0;
    for (std::string_view block : Split(wrapped, kBlockBreak)) {
        const std::vector<std::string_view> lines = Split(block, kLineBreak);
        const std::vector<std::string_view> timing = Split(PieceOrEmpty(lines, 1), " ");
        const std::string_view start = PieceOrEmpty(timing, 0);
        const std::string_view arrow = PieceOrEmpty(timing, 1);
        const std::string_view end = PieceOrEmpty(timing, 2);
        const bool blank = std::all_of(lines.begin(), lines.end(),
                                       [](std::string_view line) { return line.empty(); });
        if (arrow != "-->") {
            // Not an entry but not empty either: keep what the author wrote.
            if (!blank) {
                repaired += block;
                repaired += kBlockBreak;
            }
        } else if (ShowsAfterLeadIn(start, end)) {
            // Dropped entries leave gaps, and the old numbers may not have started at 1 anyway.
            repaired += std::to_string(++counter);
            repaired += kLineBreak;
            const std::string_view rest = block.substr(block.find(kLineBreak) + kLineBreak.size());
            repaired += KeptStart(start);
            repaired += rest.substr(start.size());
            repaired += kBlockBreak;
        }
    }
    return repaired;
}

std::string AssWithoutEarlyEvents(const std::string& bytes) {
    std::string kept;
    std::string section;
    // The times are where the [Events] Format line puts them.
    EventFields fields = kDefaultEventFields;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string_view line = std::string_view(bytes).substr(start, end - start);
        start = end;
        std::string_view bare = line;
        if (bare.starts_with(kByteOrderMark)) {
            bare.remove_prefix(kByteOrderMark.size());
        }
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) {
            bare.remove_suffix(1);
        }
        if (bare.starts_with('[')) {
            section = ToLower(TrimSpaces(bare));
        }
        if (section == "[events]" && bare.starts_with("Format:")) {
            fields = EventFieldsOf(bare.substr(7));
        }
        if (ToLower(std::string(line.substr(0, 10))) == "dialogue: ") {
            const std::vector<std::string_view> values = Split(line.substr(10), ",");
            if (fields.start == 0 || fields.end == 0 || values.size() < fields.start ||
                values.size() < fields.end ||
                !ShowsAfterLeadIn(SrtTime(TrimSpaces(values[fields.start - 1])),
                                  SrtTime(TrimSpaces(values[fields.end - 1])))) {
                continue;
            }
            const std::string_view start = values[fields.start - 1];
            if (InFirstSecond(SrtTime(TrimSpaces(start)))) {
                // The event starts where the lead-in ends: the start field rewritten in place.
                const size_t at = size_t(start.data() - line.data());
                kept += line.substr(0, at);
                kept += "0:00:01.00";
                kept += line.substr(at + start.size());
                continue;
            }
        }
        kept += line;
    }
    return kept;
}

std::string AssToSrt(const std::string& bytes) {
    std::string_view text = bytes;
    std::string srt;
    if (text.starts_with(kByteOrderMark)) {
        srt = kByteOrderMark;
        // Read the lines without the mark, so that a file opening with its "[Events]" line
        // still has that section recognised.
        text.remove_prefix(kByteOrderMark.size());
    }
    std::string section;
    EventFields fields;
    bool formatSeen = false;
    int counter = 0;
    for (std::string_view line : SplitLines(text)) {
        if (line.starts_with('[')) {
            section = line.size() >= 2 ? std::string(line.substr(1, line.size() - 2)) : "";
        }
        if (section == "Events" && line.starts_with("Format: ")) {
            formatSeen = true;
            fields = EventFieldsOf(line.substr(8));
        }
        if (ToLower(std::string(line.substr(0, 10))) != "dialogue: ") {
            continue;
        }
        const std::string_view data = line.substr(10);
        const EventFields& at = formatSeen ? fields : kDefaultEventFields;
        const std::vector<std::string_view> values = Split(data, ",");
        // The text is the last field and may hold commas itself: it is all after the comma that
        // ends the field before it. A field the line lacks (a short line, or a Format line that
        // names no such field) leaves the event without a time or a text, and it is dropped.
        if (at.start == 0 || at.end == 0 || at.text == 0 || at.start > values.size() ||
            at.end > values.size() || at.text > values.size()) {
            continue;
        }
        size_t textBegin = 0;
        for (size_t comma = 1; comma < at.text; ++comma) {
            textBegin = data.find(',', textBegin) + 1;
        }
        const std::string eventText = SrtEventText(std::string(data.substr(textBegin)));
        if (eventText.empty()) {
            continue;
        }
        const std::string start = SrtTime(values[at.start - 1]);
        const std::string end = SrtTime(values[at.end - 1]);
        if (!ShowsAfterLeadIn(start, end)) {
            continue;
        }
        srt += std::to_string(++counter);
        srt += kLineBreak;
        srt += KeptStart(start);
        srt += " --> ";
        srt += end;
        srt += kLineBreak;
        srt += eventText;
        srt += kBlockBreak;
    }
    return WrapText(srt, kSubtitleWidth);
}

bool IsUtf16Text(const std::string& bytes) {
    const std::string_view head = std::string_view(bytes).substr(0, 3);
    return head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
           head.find('\0') != std::string_view::npos;
}

std::string Utf16ToUtf8(const std::string& bytes) {
    if (!IsUtf16Text(bytes)) {
        return bytes;
    }
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    size_t at = 0;
    // Without a mark, the zero byte of an ASCII character tells the order: first in big endian.
    bool bigEndian = bytes.size() >= 1 && bytes[0] == '\0';
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        bigEndian = false;
        at = 2;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        bigEndian = true;
        at = 2;
    }
    const auto unit = [&](size_t i) -> unsigned {
        return bigEndian ? (byte(i) << 8) | byte(i + 1) : (byte(i + 1) << 8) | byte(i);
    };
    std::string out(kByteOrderMark);
    const auto put = [&out](unsigned code) { AppendUtf8(out, code); };
    constexpr unsigned kReplacement = 0xFFFD;
    for (; at + 1 < bytes.size(); at += 2) {
        const unsigned first = unit(at);
        if (first >= 0xD800 && first < 0xDC00 && at + 3 < bytes.size()) {
            const unsigned second = unit(at + 2);
            if (second >= 0xDC00 && second < 0xE000) {
                put(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                at += 2;
                continue;
            }
        }
        // A mark repeated after the first one is no text.
        if (first == 0xFEFF) {
            continue;
        }
        put(first >= 0xD800 && first < 0xE000 ? kReplacement : first);
    }
    if (at < bytes.size()) {
        put(kReplacement);
    }
    return out;
}

bool HasSrtCue(const std::string& bytes) {
    for (std::string_view line : SplitLines(bytes)) {
        const std::vector<std::string_view> words = Split(line, " ");
        if (words.size() >= 3 && words[1] == "-->") {
            return true;
        }
    }
    return false;
}

}  // namespace korvane
