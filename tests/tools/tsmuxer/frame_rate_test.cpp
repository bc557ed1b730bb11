// The "fps=" reader shared by video streams and text tracks: decimals, the NTSC family as exact
// fractions, fractions as written, and what it refuses.

#include "frame_rate.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tsmuxer {
namespace {

TEST(FrameRateTest, ReadsDecimalsAndFractions) {
    const std::tuple<const char*, int, int> rates[] = {
        {"23.976", 24000, 1001}, {"24000/1001", 24000, 1001}, {"29.970", 30000, 1001},
        {"29.97", 30000, 1001},  {"59.940", 60000, 1001},     {"25", 25, 1},
        {"50.000", 50, 1},       {"12.5", 12500, 1000},       {"119.88", 120000, 1001},
        {"300", 300, 1},         {"48000/2002", 48000, 2002}, {"2147483647/1", 2147483647, 1}};
    for (const auto& [text, num, den] : rates) {
        const auto rate = ParseFrameRate(text);
        ASSERT_TRUE(rate) << text;
        EXPECT_EQ(rate->num, num) << text;
        EXPECT_EQ(rate->den, den) << text;
    }
    for (const char* bad : {"", "fast", "0", "25/0", "-25", "300.5", "2147483648/1", "1/-1",
                            "0.0001", "25fps", " 25", ".5", "0x19", "24/1/2"}) {
        EXPECT_FALSE(ParseFrameRate(bad)) << bad;
    }
}

}  // namespace
}  // namespace tsmuxer
