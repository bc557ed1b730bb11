#pragma once

// Reading the mean colour of a patch of a picture (Y, U and V, one byte each, as ffmpeg's
// "scale=1:1:flags=area" to yuv444p rawvideo gives it) and comparing it with the colour
// expected there.

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane::test {

// The mean Y, U and V of a size x size square at (x, y) of picture number `picture` (counted
// from 0) of a film: ffmpeg shrinks the square into one pixel. "" when ffmpeg cannot read it.
inline std::string PatchOf(const std::string& file, int picture, int x, int y, int size) {
    const std::string square = std::to_string(size);
    return Run({"/usr/bin/ffmpeg", "-v", "error", "-i", file, "-frames:v", "1", "-vf",
                "select=eq(n\\," + std::to_string(picture) + "),crop=" + square + ":" + square +
                    ":" + std::to_string(x) + ":" + std::to_string(y) + ",scale=1:1:flags=area",
                "-f", "rawvideo", "-pix_fmt", "yuv444p", "-"})
        .out;
}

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
