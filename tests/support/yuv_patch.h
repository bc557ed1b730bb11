#pragma once

// Comparing the mean colour of a patch of a picture (Y, U and V, one byte each, as ffmpeg's
// "scale=1:1:flags=area" to yuv444p rawvideo gives it) with the colour expected there.

#include <string>

#include <gtest/gtest.h>

namespace korvane::test {

// Each plane within 10 of the expected value: 4 % of the 8-bit range.
inline void ExpectNearPatch(const std::string& got, const std::string& want) {
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(want.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(want[i]), 10)
            << "plane "
            << "YUV"[i];
    }
}

}  // namespace korvane::test
