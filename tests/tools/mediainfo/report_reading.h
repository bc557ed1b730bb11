#pragma once

// A media report read the way the converter reads it: the text in lower case, a line longer than
// 35 characters holds a key in its first 33 columns and a value from column 36, a "kind of
// stream" line of kind general, video, audio or text starts a stream section, and each key keeps
// the first value met in its section.

#include <map>
#include <string>
#include <vector>

namespace korvane::test {

struct ReportSection {
    std::string kind;
    std::map<std::string, std::string> values;

    // The first value of that key in the section, "" when it has none.
    std::string Value(const std::string& key) const;
};

std::vector<ReportSection> ReadReportLikeConverter(const std::string& report);

// The sections of one kind, in report order.
std::vector<ReportSection> SectionsOfKind(const std::vector<ReportSection>& sections,
                                          const std::string& kind);

// The lines of a text, split at line feeds (a final line feed ends the last line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace korvane::test
