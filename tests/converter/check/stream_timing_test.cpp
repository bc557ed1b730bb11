// The packet-time reader and what it makes of a video's pictures.

#include "converter/check/stream_timing.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Times of n pictures from start, each `step` after the last, in milliseconds as Matroska keeps
// them; every `gap`-th picture left out when gap > 0.
std::vector<double> Pictures(int n, double step, int gap = 0, double start = 0) {
    std::vector<double> times;
    for (int k = 0; k < n; ++k) {
        if (gap > 0 && k % gap == gap - 1) {
            continue;
        }
        times.push_back(std::round((start + k * step) * 1000) / 1000);
    }
    return times;
}

TEST(ReadFileTiming, StreamsPacketsAndTheDeclaredLength) {
    const FileTiming timing = ReadFileTiming(
        "packet|stream_index=0|pts_time=0.080000|dts_time=0.000000|duration_time=0.040000\r\n"
        "packet|stream_index=1|pts_time=0.000000|dts_time=0.000000|duration_time=0.032000\n"
        "packet|stream_index=0|pts_time=0.000000|dts_time=0.040000|duration_time=0.040000\n"
        "packet|stream_index=0|pts_time=N/A|dts_time=0.120000|duration_time=N/A\n"
        "packet|stream_index=0|pts_time=N/A|dts_time=N/A|duration_time=0.040000\n"
        "packet|stream_index=2|pts_time=1.000000|dts_time=1.000000|duration_time=0.032000\n"
        "packet|stream_index=1|pts_time=0.032000|dts_time=0.032000|duration_time=0.032000\n"
        "stream|index=0|codec_type=video|id=0x1011\n"
        "stream|index=1|codec_type=audio|id=0x1100\n"
        "stream|index=2|codec_type=audio|id=0x1101\n"
        "stream|index=3|codec_type=subtitle|id=0x1200\n"
        "format|duration=20.028000\n");
    ASSERT_NE(timing.video(), nullptr);
    EXPECT_EQ(timing.video()->packets, 3);  // the one without any time is not counted
    EXPECT_DOUBLE_EQ(timing.video()->first, 0);
    EXPECT_DOUBLE_EQ(timing.video()->span(), 0.12);  // a missing duration adds nothing
    ASSERT_NE(timing.audio(0), nullptr);
    EXPECT_DOUBLE_EQ(timing.audio(0)->span(), 0.064);
    EXPECT_EQ(timing.audio(2), nullptr);
    EXPECT_DOUBLE_EQ(timing.declared, 20.028);
    EXPECT_DOUBLE_EQ(timing.length(), 1.032);
    EXPECT_TRUE(timing.audio(0)->times.empty());  // only the pictures' times are kept
    EXPECT_EQ(ReadFileTiming("").video(), nullptr);
}

TEST(ReadPictureTiming, RegularRatesAndVariableOnes) {
    struct Case {
        const char* name;
        std::vector<double> times;
        bool variable;
        double rate;  // the regular rate read, 0: not checked
    };
    std::vector<double> phone = Pictures(45, 1 / 30.0);      // 1.5 s at 30 fps,
    for (const double t : Pictures(23, 1 / 15.0, 0, 1.5)) {  // then 1.5 s at 15
        phone.push_back(t);
    }
    std::vector<double> reordered = Pictures(50, 0.04);  // B-pictures come before their times
    std::swap(reordered[3], reordered[4]);
    std::vector<double> glitch = Pictures(2000, 0.04);  // one lost picture in 80 s
    glitch.erase(glitch.begin() + 1000);
    const Case cases[] = {
        {"23.976 kept in milliseconds, two hours", Pictures(172000, 1001 / 24000.0), false,
         24000 / 1001.0},
        {"25 fps out of order", reordered, false, 25},
        {"a camera that drops one picture in 25, 20 s", Pictures(600, 1 / 30.0, 25), true, 30},
        {"a phone's 30 then 15 fps", phone, true, 30},
        {"one picture lost in a long film", glitch, false, 25},
        {"too few pictures to tell", {0, 0.04}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureTiming timing = ReadPictureTiming(c.times);
        EXPECT_EQ(timing.variable, c.variable) << "drift " << timing.drift;
        if (c.rate > 0) {
            EXPECT_NEAR(timing.rate(), c.rate, c.rate * 1e-4);
        }
    }
}

TEST(NearestRate, TheConsoleRateClosestToTheFilms) {
    const std::pair<double, std::string> cases[] = {
        {30, "30"},  {29.97, "30000/1001"}, {24.958, "25"}, {15, "24000/1001"},
        {120, "60"}, {59.94, "60000/1001"}, {0, ""},
    };
    for (const auto& [fps, rate] : cases) {
        EXPECT_EQ(NearestRate(fps, ConsoleRates()), rate) << fps;
    }
    EXPECT_DOUBLE_EQ(RateValue("30000/1001"), 30000 / 1001.0);
    EXPECT_DOUBLE_EQ(RateValue("23.976"), 23.976);
}

}  // namespace
}  // namespace korvane
