// Names, durations and the split loop of the XviD copy.

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/driver/stream_choice.h"
#include "converter/output/video_command_lines.h"
#include "converter/output/xvid_output.h"
#include "direct_stage_context.h"
#include "test_support.h"

namespace korvane {
namespace {

// Checks the pieces that copy an encoded XviD file into numbered parts: padded numbers and part
// names, the duration taken from an analyser report, the decision whether another part follows,
// and the complete command lines. In the split tests one SplitProgress is carried through repeated
// AdvanceSplit calls, each given the length of the part just written and the film's total in
// milliseconds. Most checks need no outside program; one runs the real analyser.
TEST(XvidNames, ZeroPadAndPartNames) {
    struct Case {
        uint16_t value;
        int n;
        const char* expected;
    };
    // The last n digits are kept, so 123 at width 2 gives "23", and width 0 gives an empty string.
    const Case cases[] = {{0, 2, "00"},   {7, 2, "07"},         {26, 2, "26"},     {123, 2, "23"},
                          {5, 4, "0005"}, {65535, 6, "065535"}, {65535, 3, "535"}, {9, 0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZeroPad(c.value, c.n), c.expected) << c.value << "/" << c.n;
    }
    // The number goes in front of the final extension; the inner dot of my.film stays untouched.
    EXPECT_EQ(XvidPartName("/out/film.avi", "avi", 0), "/out/film.00.avi");
    EXPECT_EQ(XvidPartName("/out/my.film.avi", "avi", 12), "/out/my.film.12.avi");
}

// One line of the analyser's report: the key padded to 32 columns, " : ", the value.
std::string Line(std::string key, const std::string& value) {
    key.resize(32, ' ');
    return key + " : " + value + "\r\n";
}

TEST(XvidNames, GeneralDurationFromTheFullReport) {
    // The section has two Duration lines, and the plain number of milliseconds is the one that
    // counts. A report with only the "5 s 967 ms" form gives 0.
    const std::string general = "General\r\n" + Line("Count", "347") +
                                Line("Kind of stream", "General") + Line("Duration", "5967") +
                                Line("Duration", "5 s 967 ms");
    const std::string video =
        "Video\r\n" + Line("Kind of stream", "Video") + Line("Duration", "4000");
    struct Case {
        std::string report;
        int32_t expected;
    };
    const Case cases[] = {
        {general + video, 5967},
        {video + general, 5967},  // only the general section counts
        {video, 0},
        {Line("Kind of stream", "General") + Line("Duration", "12.9"), 12},
        {Line("Kind of stream", "General") + Line("Duration", "5 s 967 ms"), 0},
        {"Kind of stream : General\nDuration : 12\n", 0},  // lines this short are not read
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralDurationOf(c.report), c.expected) << c.report;
    }
}

TEST(XvidNames, MediaDurationWithTheRealAnalyser) {
    test::TempDir dir;
    // 2.4 s at 25 frames per second are 60 frames; the tolerance of 80 ms below is two of them.
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2.4",
                              "-c:v", "mpeg4", "-vtag", "XVID", dir.file("a.avi")}));
    test::DirectStageContext context(dir.file("run.log"));
    EXPECT_NEAR(MediaDuration(context, test::ToolPath("mediainfo"), dir.file("a.avi")), 2400, 80);
    EXPECT_EQ(MediaDuration(context, test::ToolPath("mediainfo"), dir.file("missing.avi")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.log")));
}

TEST(XvidSplit, PartsOverlapByTenSecondsAndStopAtTheTwentySeventh) {
    // A 100-minute film in parts of about 40 minutes: 0-40, 39:50-79:50, 79:40-100.
    SplitProgress p;
    const int32_t total = 100 * 60000;
    std::vector<std::string> starts;
    // The lengths add up to 100:20, and the two overlaps of 10 s bring that down to the film's 100
    // minutes.
    std::vector<int32_t> parts = {40 * 60000, 40 * 60000, 20 * 60000 + 20000};
    bool more = true;
    for (size_t i = 0; more && i < parts.size(); ++i) {
        // The start is read before AdvanceSplit moves the position. After the first part the
        // position is 2400000, so the second starts at 2390000 ms, which is 00:39:50.
        starts.push_back(FormatTimecode(static_cast<int32_t>(p.position - 10000)));
        more = AdvanceSplit(p, parts[i], total);
    }
    EXPECT_FALSE(more);
    EXPECT_EQ(p.k, 3);
    EXPECT_FALSE(p.capped);
    EXPECT_EQ(starts, (std::vector<std::string>{"00:00:00.000", "00:39:50.000", "01:19:40.000"}));

    // Parts that cover no more than their overlap never finish the film: 27 parts, then stop.
    SplitProgress q;
    int count = 0;
    while (AdvanceSplit(q, 10000, total)) {
        ++count;
        // Ends the test if the limit on parts ever stops working, where the loop would otherwise
        // run forever.
        ASSERT_LT(count, 100);
    }
    EXPECT_EQ(q.k, 27);
    EXPECT_TRUE(q.capped);

    // The film ends within 10 s after a part: no part of only overlap follows.
    SplitProgress r;
    EXPECT_FALSE(AdvanceSplit(r, total - 10000, total));
    SplitProgress s;
    EXPECT_TRUE(AdvanceSplit(s, total - 10001, total));
}

TEST(XvidSplit, CopyCommands) {
    const std::vector<std::string> rate = {"-noskip", "-mc", "0", "-ofps", "25", "-fps", "25"};
    // The seek point is the position less the 10 s overlap: 2410000 becomes 40 minutes. The end is
    // the split size less 10240: 4095000 becomes 4084760.
    EXPECT_EQ(JoinedCommand(
                  XvidPartCommand("m", "/o/f.01.avi", rate, 2410000, "4095000", "/t/f.mux.avi")),
              "m -noconfig all -msglevel all=-1:statusline=5 -of lavf -lavfopts format=avi -o "
              "/o/f.01.avi -oac copy -ovc copy -ffourcc XVID -noskip -mc 0 -ofps 25 -fps 25 "
              "-ss 00:40:00.000 -endpos 4084760kb /t/f.mux.avi");
    // Position 0 seeks to 0 and not to a negative time, and an empty rate list adds no arguments.
    EXPECT_EQ(JoinedCommand(XvidPartCommand("m", "p", {}, 0, "20000", "e")),
              "m -noconfig all -msglevel all=-1:statusline=5 -of lavf -lavfopts format=avi -o p "
              "-oac copy -ovc copy -ffourcc XVID -ss 00:00:00.000 -endpos 9760kb e");
    // The rewrap copies the whole film, so it has neither -ss nor -endpos.
    EXPECT_EQ(JoinedCommand(XvidRewrapCommand("m", "/o/f.avi", rate, "/t/f.mux.avi")),
              "m -noconfig all -msglevel all=-1:statusline=5 -of avi -o "
              "/o/f.avi -oac copy -ovc copy -ffourcc XVID -noskip -mc 0 -ofps 25 -fps 25 "
              "/t/f.mux.avi");
}

}  // namespace
}  // namespace korvane
