/*
 * Turns a report's text into sections in two steps: the first lowers the case and evens out line
 * ends across the whole text, the second walks the lines and fills the section opened last.
 * SectionsOfKind then copies out the matching ones. Kinds and keys are compared exactly, so
 * callers must ask for them in lower case.
 */
#include "report_reading.h"

#include <cctype>

namespace korvane::test {

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string ReportSection::Value(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a final line feed, end is npos and the count is huge, which substr cuts down to
        // the rest of the text.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::vector<ReportSection> ReadReportLikeConverter(const std::string& report) {
    std::string text;
    for (size_t i = 0; i < report.size(); ++i) {
        const char c = report[i];
        if (c == '\r') {
            // The CR of a CRLF is dropped and a lone CR becomes a line feed, so "a\r\nb\rc" gives
            // three lines.
            if (i + 1 < report.size() && report[i + 1] == '\n') {
                continue;
            }
            text += '\n';
        } else {
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    std::vector<ReportSection> sections;
    bool lastWasKind = false;
    for (const std::string& line : SplitLines(text)) {
        if (line.size() <= 35) {
            // A short line, such as a blank one, ends a run of kind lines, so the next kind line
            // opens a new section even if its kind is the same.
            lastWasKind = false;
            continue;
        }
        const std::string key = Trim(line.substr(0, 33));
        const std::string value = Trim(line.substr(35));
        if (key == "kind of stream") {
            if (value == "general" || value == "video" || value == "audio" || value == "text") {
                // Every such line empties the block, so a repeated line right after the first
                // describes the same section.
                if (!lastWasKind || sections.empty()) {
                    sections.push_back({});
                }
                sections.back() = {value, {}};
                lastWasKind = true;
            }
            continue;
        }
        lastWasKind = false;
        // Lines before the first accepted kind line belong to no section and are dropped.
        if (!sections.empty()) {
            sections.back().values.emplace(key, value);
        }
    }
    return sections;
}

std::vector<ReportSection> SectionsOfKind(const std::vector<ReportSection>& sections,
                                          const std::string& kind) {
    std::vector<ReportSection> found;
    for (const ReportSection& section : sections) {
        if (section.kind == kind) {
            found.push_back(section);
        }
    }
    return found;
}

}  // namespace korvane::test
