#include "legacy_report.h"

#include <algorithm>
#include <vector>

#include "language_codes.h"

namespace korvane::mediainfo {

namespace {

constexpr size_t kNameWidth = 32;
constexpr std::string_view kSeparator = " : ";

// mediainfo's internal field names and the names under which the converter reads them. Most of
// them are today's English names too; they are pinned here so that a renamed field in a later
// mediainfo does not silently drop out of the analysis.
struct LegacyName {
    std::string_view field;
    std::string_view name;
};
constexpr LegacyName kLegacyNames[] = {
    {"StreamKind", "Kind of stream"},
    {"StreamKindID", "Stream identifier"},
    {"ID", "ID"},
    {"Format", "Format"},
    {"CodecID", "Codec ID"},
    {"Duration", "Duration"},
    {"OverallBitRate", "Overall bit rate"},
    {"BitRate", "Bit rate"},
    {"BitRate_Nominal", "Nominal bit rate"},
    {"Width", "Width"},
    {"Height", "Height"},
    {"FrameRate", "Frame rate"},
    {"FrameRate_Original", "Original frame rate"},
    {"Channel(s)", "Channel(s)"},
    {"SamplingRate", "Sampling rate"},
    {"Language", "Language"},
    {"Encoded_Library", "Writing library"},
    {"Encoded_Library_Settings", "Encoding settings"},
    // Today "Format settings, Reference frames".
    {"Format_Settings_RefFrames", "Format settings, ReFrames"},
};

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct Line {
    bool property = false;
    std::string name;  // property name, or the whole line for titles and blank lines
    std::string value;
};

// mediainfo pads every name to one width, so all property lines of a report have their
// separator in the same column: 32 as asked for, or wherever the first property line puts it
// when a mediainfo ignores the width. A " : " elsewhere belongs to a value.
bool SplitProperty(std::string_view text, size_t column, Line& line) {
    if (text.empty() || text.front() == ' ' || text.size() <= column) {
        return false;
    }
    const std::string_view rest = text.substr(column);
    // An empty value may have lost the blank after the colon.
    if (rest.substr(0, kSeparator.size()) != kSeparator && Trim(rest) != ":") {
        return false;
    }
    line.property = true;
    line.name = std::string(Trim(text.substr(0, column)));
    line.value = std::string(Trim(rest.substr(std::min(rest.size(), kSeparator.size()))));
    return true;
}

// The column of the first " : " of the report, which lies in its first property line since
// neither section titles nor names hold one.
size_t SeparatorColumn(std::string_view report) {
    const size_t first = report.find(kSeparator);
    if (first == std::string_view::npos) {
        return kNameWidth;
    }
    const size_t newline = report.rfind('\n', first);
    return newline == std::string_view::npos ? first : first - newline - 1;
}

std::vector<Line> ReadLines(std::string_view report) {
    const size_t column = SeparatorColumn(report);
    std::vector<Line> lines;
    bool sectionStart = true;
    while (!report.empty()) {
        const size_t end = report.find('\n');
        const std::string_view text = report.substr(0, end);
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);

        Line line;
        if (Trim(text).empty()) {
            sectionStart = true;
        } else if (SplitProperty(text, column, line)) {
            sectionStart = false;
        } else if (!sectionStart && !lines.empty() && lines.back().property) {
            // Not a title (titles follow a blank line): the rest of the value above.
            Line& above = lines.back();
            above.value += above.value.empty() ? "" : " / ";
            above.value += Trim(text);
            continue;
        } else {
            sectionStart = false;
            line.name = std::string(Trim(text));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// mediainfo adds what a codec parser found to the stored id ("A_AAC" and "2" make "A_AAC-2";
// "V_MS/VFW/FOURCC" and "XVID" make "V_MS/VFW/FOURCC / XVID"). Matroska codec ids themselves
// hold neither a "-" nor a blank.
std::string StoredCodecId(std::string_view value) {
    const std::string_view stored = Trim(value.substr(0, value.find_first_of(" -")));
    return std::string(stored.empty() ? value : stored);
}

// Fills the value column the way the converter reads it back.
void AppendProperty(std::string& out, std::string_view name, std::string_view value) {
    name = name.substr(0, kNameWidth);
    out += name;
    out.append(kNameWidth - name.size(), ' ');
    out += kSeparator;
    out += value;
    out += '\n';
}

}  // namespace

std::string LegacyNamesArgument() {
    // mediainfo takes a translation as lines of "field;text" and fills everything not named
    // from its English texts; "  Config_Text_ColumnSize" is the width of the name column.
    std::string argument = "--Language=  Config_Text_ColumnSize;" + std::to_string(kNameWidth);
    for (const LegacyName& entry : kLegacyNames) {
        argument += '\n';
        argument += entry.field;
        argument += ';';
        argument += entry.name;
    }
    return argument;
}

std::string RenderLegacyReport(std::string_view report) {
    std::string out;
    out.reserve(report.size());
    // What the current section has shown so far; mediainfo prints the raw value of a field
    // first and its formatted forms after it under the same name.
    std::string kind;
    bool matroska = false;
    bool formatSeen = false, codecSeen = false, languageSeen = false;
    for (Line& line : ReadLines(report)) {
        if (!line.property) {
            if (!line.name.empty()) {
                // A section title: the next lines describe another stream.
                kind.clear();
                formatSeen = codecSeen = languageSeen = false;
            }
            out += line.name;
            out += '\n';
            continue;
        }
        if (line.name == "Kind of stream" && kind.empty()) {
            // A new file's report starts with a new general section.
            kind = line.value;
            if (kind == "General") {
                matroska = false;
            }
        } else if (line.name == "Format" && !formatSeen) {
            formatSeen = true;
            if (kind == "General") {
                matroska = line.value == "Matroska" || line.value == "WebM";
            }
        } else if (line.name == "Codec ID" && !codecSeen) {
            codecSeen = true;
            if (matroska && kind != "General") {
                line.value = StoredCodecId(line.value);
            }
        } else if (line.name == "Language" && !languageSeen) {
            languageSeen = true;
            line.value = BibliographicLanguage(line.value);
        }
        // A line of 35 characters or fewer ends a section for the converter.
        if (!line.value.empty()) {
            AppendProperty(out, line.name, line.value);
        }
    }
    return out;
}

}  // namespace korvane::mediainfo
