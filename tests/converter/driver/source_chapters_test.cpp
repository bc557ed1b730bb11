/*
 * Checks how chapter start times are drawn from a media report and joined into one text, in rising
 * order and each followed by a semicolon. Handmade reports cover the rules on which lines count.
 * The last test lets ffmpeg build a real file and reads mediainfo's output, so it needs both tools
 * to run.
 */
#include "converter/driver/source_chapters.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

// A media report in the converter's layout: key padded to 41 columns, " : ", value.
std::string Line(const std::string& key, const std::string& value) {
    // The size test keeps 41 - key.size() from wrapping round for a longer key, as the type is
    // unsigned.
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
    // The time in the Video section is left out, as are 61 minutes and the time without
    // milliseconds. 00:05:00.250 moves ahead of 00:12:30.500, which appears once although two
    // lines have it, and 1:02:03.004 gains a leading zero.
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
    // The second menu's title ends in CR LF and the first one's in LF; both must be recognised,
    // while the time in the Text section between them is dropped.
    const std::string report = "Menu\n" + Line("00:00:10.000", "en:A") + "\nText\n" +
                               Line("Kind of stream", "Text") + Line("00:00:20.000", "x") +
                               "\r\nMenu\r\n" + Line("00:00:30.000", "en:B");
    EXPECT_EQ(ChaptersFromReport(report), "00:00:10.000;00:00:30.000;");
}

// The real media report of an MKV with chapters, through the tool folder's mediainfo.
TEST(SourceChapters, ReadsTheChaptersOfARealMkv) {
    test::TempDir dir;
    // With a time base of 1/1000 the starts are milliseconds, so 1500 and 2250 must come back as
    // 1.5 s and 2.25 s.
    test::WriteFile(dir.file("chapters.txt"),
                    ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2250\ntitle=Two\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2250\nEND=3000\ntitle=Three\n");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=24", "-i",
                              dir.file("chapters.txt"), "-map_metadata", "1", "-map_chapters", "1",
                              "-t", "3", "-c:v", "mpeg4", dir.file("film.mkv")}));
    const test::RunResult report =
        test::Run({test::ToolPath("mediainfo"), "-f", dir.file("film.mkv")});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(ChaptersFromReport(report.out), "00:00:00.000;00:00:01.500;00:00:02.250;");

    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=24", "-t", "1", "-c:v",
                              "mpeg4", dir.file("plain.mkv")}));
    EXPECT_EQ(ChaptersFromReport(
                  test::Run({test::ToolPath("mediainfo"), "-f", dir.file("plain.mkv")}).out),
              "");
}

}  // namespace
}  // namespace korvane
