// The rewriting of mediainfo's text report, fed with small reports of the kinds mediainfo prints
// (its default 40-column layout and the 32-column one) and with what it rarely prints.

#include "legacy_report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "report_reading.h"
#include "test_support.h"

namespace {

using korvane::mediainfo::LegacyNamesArgument;
using korvane::mediainfo::RenderLegacyReport;

// Checks RenderLegacyReport as a plain text-to-text step, and the argument that
// LegacyNamesArgument builds for mediainfo. The first test walks a table where each entry pairs an
// input report with the exact text expected, so one wrong column or line break fails it. The
// second test takes the field names from the installed mediainfo and looks up the fields pinned by
// the argument among them. Only that second test needs /usr/bin/mediainfo.
struct Case {
    const char* what;
    std::string report;
    std::string expected;
};

// Several rules count within one section, which a blank line ends. In the language case "de"
// becomes "ger" while the later "deu" of Audio #1 stays, and "fr-CA" in Audio #2 is again a first
// value and becomes "fre". In the codec case the first A_AAC-2 loses its suffix and the second
// keeps it; the later General section with Format MPEG-4 switches the rule off, so mp4a-40-2 stays
// whole.
TEST(LegacyReport, Rewrites) {
    // A property line has the name in columns 1 to 32, " : " in 33 to 35 and the value from 36.
    // "File last modification date (local)" has 35 characters, so the cut drops its last three,
    // "al)".
    const Case cases[] = {
        {"names padded or cut to 32 columns, the value from column 36",
         "General\n"
         "Kind of stream                           : General\n"
         "File last modification date (local)      : 2024-01-02 03:04:05\n"
         "Duration                                 : 2021\n",
         "General\n"
         "Kind of stream                   : General\n"
         "File last modification date (loc : 2024-01-02 03:04:05\n"
         "Duration                         : 2021\n"},
        {"a property without a value is left out, a blank value too",
         "Video\n"
         "Kind of stream                   : Video\n"
         "Title                            : \n"
         "Comment                          :    \n"
         "Description                      :\n"
         "Width                            : 160\n",
         "Video\n"
         "Kind of stream                   : Video\n"
         "Width                            : 160\n"},
        {"a value over several lines is joined; a line after a blank line is a title",
         "General\n"
         "Kind of stream                   : General\n"
         "Title                            : line one\n"
         "second : line\n"
         "\n"
         "Video\n"
         "Kind of stream                   : Video\n",
         "General\n"
         "Kind of stream                   : General\n"
         "Title                            : line one / second : line\n"
         "\n"
         "Video\n"
         "Kind of stream                   : Video\n"},
        {"the first language of each section becomes a bibliographic code",
         "Audio #1\n"
         "Kind of stream                   : Audio\n"
         "Language                         : de\n"
         "Language                         : German\n"
         "Language                         : deu\n"
         "\n"
         "Audio #2\n"
         "Kind of stream                   : Audio\n"
         "Language                         : fr-CA\n",
         "Audio #1\n"
         "Kind of stream                   : Audio\n"
         "Language                         : ger\n"
         "Language                         : German\n"
         "Language                         : deu\n"
         "\n"
         "Audio #2\n"
         "Kind of stream                   : Audio\n"
         "Language                         : fre\n"},
        {"codec ids as Matroska stores them, only in Matroska files",
         "General\n"
         "Kind of stream                   : General\n"
         "Format                           : Matroska\n"
         "Codec ID                         : some-general-id\n"
         "\n"
         "Video\n"
         "Kind of stream                   : Video\n"
         "Codec ID                         : V_MS/VFW/FOURCC / XVID\n"
         "\n"
         "Audio\n"
         "Kind of stream                   : Audio\n"
         "Codec ID                         : A_AAC-2\n"
         "Codec ID                         : A_AAC-2\n"
         "\n"
         "General\n"
         "Kind of stream                   : General\n"
         "Format                           : MPEG-4\n"
         "\n"
         "Audio\n"
         "Kind of stream                   : Audio\n"
         "Codec ID                         : mp4a-40-2\n",
         "General\n"
         "Kind of stream                   : General\n"
         "Format                           : Matroska\n"
         "Codec ID                         : some-general-id\n"
         "\n"
         "Video\n"
         "Kind of stream                   : Video\n"
         "Codec ID                         : V_MS/VFW/FOURCC\n"
         "\n"
         "Audio\n"
         "Kind of stream                   : Audio\n"
         "Codec ID                         : A_AAC\n"
         "Codec ID                         : A_AAC-2\n"
         "\n"
         "General\n"
         "Kind of stream                   : General\n"
         "Format                           : MPEG-4\n"
         "\n"
         "Audio\n"
         "Kind of stream                   : Audio\n"
         "Codec ID                         : mp4a-40-2\n"},
    };
    // A failed comparison does not stop the loop, so one run shows all the broken rules, each with
    // its description.
    for (const Case& c : cases) {
        EXPECT_EQ(RenderLegacyReport(c.report), c.expected) << c.what;
    }
}

// A pinned name only works for a field that mediainfo has: a misspelt field, or one that a new
// mediainfo renames, would leave the converter's name unprinted.
TEST(LegacyReport, EveryPinnedFieldIsOneMediainfoKnows) {
    // Runs Debian's mediainfo directly and not the adapter, because its own parameter list is the
    // reference here.
    const korvane::test::RunResult parameters =
        korvane::test::Run({"/usr/bin/mediainfo", "--Info-Parameters"});
    ASSERT_EQ(parameters.exitCode, 0);
    std::set<std::string> known;
    for (const std::string& line : korvane::test::SplitLines(parameters.out)) {
        // On a line without a space find gives npos, and substr then keeps the whole line as the
        // name.
        known.insert(line.substr(0, line.find(' ')));  // "Name", "Name : Deprecated"
    }
    // The argument is "--Language=" followed by one entry per line. The prefix is cut by length,
    // not compared.
    const std::vector<std::string> entries =
        korvane::test::SplitLines(LegacyNamesArgument().substr(std::string("--Language=").size()));
    // With a single entry the loop below would look up nothing and still pass, and with none
    // entries[0] would not exist.
    ASSERT_GT(entries.size(), 1u);
    EXPECT_EQ(entries[0], "  Config_Text_ColumnSize;32");
    // Starts at 1 because entry 0 sets the column width and is no media field.
    for (size_t i = 1; i < entries.size(); ++i) {
        // An entry reads "field;printed name", and only the part before the semicolon has to be
        // known to mediainfo.
        const std::string field = entries[i].substr(0, entries[i].find(';'));
        EXPECT_TRUE(known.count(field)) << field;
    }
}

}  // namespace
