/*
 * Checks that ChaptersFromReport collects the start times from the menu sections of a media report
 * into one list, with a semicolon after each time. The tests build small reports with Line and
 * cover order, duplicates, malformed times and section ends.
 */
#include "converter/output/source_chapters.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A media report in the converter's layout: key padded to 41 columns, " : ", value.
std::string Line(const std::string& key, const std::string& value) {
    // The size test keeps the unsigned subtraction from wrapping around for a key longer than 41
    // characters.
    return key + std::string(key.size() < 41 ? 41 - key.size() : 0, ' ') + ": " + value + "\n";
}

TEST(SourceChapters, TakesTheStartTimesOfTheMenuSections) {
    const std::string report =
        "General\n" + Line("Kind of stream", "General") + Line("Duration", "00:42:00.000") +
        "\nVideo\n" + Line("Kind of stream", "Video") + Line("00:01:00.000", "not a chapter") +
        "\nMenu\n" + Line("Kind of stream", "Menu") + Line("Chapters_Pos_Begin", "94") +
        Line("00:00:00.000", "en:Intro") + Line("00:12:30.500", "en:Second") +
        Line("00:05:00.250", "en:Out of order") + Line("00:12:30.500", "en:Same time again") +
        Line("1:02:03.004", "en:One digit of hours") + Line("00:61:00.000", "en:Not a time") +
        Line("00:07:00", "en:No milliseconds");
    // The times are sorted, the repeated 00:12:30.500 appears once, and 1:02:03.004 gains a
    // leading zero. Minute 61, the time without milliseconds and the one under Video are dropped.
    EXPECT_EQ(ChaptersFromReport(report), "00:00:00.000;00:05:00.250;00:12:30.500;01:02:03.004;");
}

TEST(SourceChapters, NoMenuNoChapters) {
    const std::string report = "General\n" + Line("Kind of stream", "General") + "\nVideo\n" +
                               Line("Kind of stream", "Video") + Line("Width", "1920");
    EXPECT_EQ(ChaptersFromReport(report), "");
    EXPECT_EQ(ChaptersFromReport(""), "");
}

// Reports of several files or editions end one menu where the next section starts.
TEST(SourceChapters, MenuEndsWithItsSection) {
    // The first menu has no "Kind of stream" line and the second has a heading ending in CRLF;
    // both must count, while the 20 seconds under Text must not.
    const std::string report = "Menu\n" + Line("00:00:10.000", "en:A") + "\nText\n" +
                               Line("Kind of stream", "Text") + Line("00:00:20.000", "x") +
                               "\r\nMenu\r\n" + Line("00:00:30.000", "en:B");
    EXPECT_EQ(ChaptersFromReport(report), "00:00:10.000;00:00:30.000;");
}

}  // namespace
}  // namespace korvane
