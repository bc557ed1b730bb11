// The PGS run-length code: exact bytes for a small line, and lossless lines of every run kind
// read back by an independent decoder.

#include <gtest/gtest.h>

#include "pgs_rle.h"
#include "sup_reader.h"

namespace tsmuxer {
namespace {

TEST(PgsRle, CodesEachRunKindAsTheFormatSays) {
    // 3 transparent, one pixel of 5, two of 9, four of 7, 70 transparent, 100 of 200.
    std::vector<uint8_t> line = {0, 0, 0, 5, 9, 9, 7, 7, 7, 7};
    line.insert(line.end(), 70, 0);
    line.insert(line.end(), 100, 200);
    const std::vector<uint8_t> expected = {0x00, 0x03,        // 3 x colour 0
                                           0x05,              // single pixel
                                           0x09, 0x09,        // two pixels are cheaper than a run
                                           0x00, 0x84, 0x07,  // 4 x colour 7
                                           0x00, 0x40, 70,    // 70 x colour 0, long form
                                           0x00, 0xC0, 100,  200,  // 100 x colour 200
                                           0x00, 0x00};            // end of line
    EXPECT_EQ(EncodePgsRle(line, int(line.size()), 1), expected);
}

TEST(PgsRle, DecodesBackToThePicture) {
    struct Case {
        const char* name;
        int width, height;
        uint8_t (*pixel)(int x, int y);
    };
    const Case cases[] = {
        {"transparent", 40, 3, [](int, int) -> uint8_t { return 0; }},
        {"one colour", 33, 2, [](int, int) -> uint8_t { return 1; }},
        {"runs longer than 16383", 40000, 2,
         [](int x, int y) -> uint8_t { return x < 20000 ? uint8_t(y) : 255; }},
        {"stripes of every length", 4096, 4,
         [](int x, int y) -> uint8_t { return uint8_t((x / (1 + y * 7 + x % 5)) % 3); }},
        {"noise", 301, 17,
         [](int x, int y) -> uint8_t { return uint8_t((x * 7919 + y * 104729) % 256); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> picture;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                picture.push_back(c.pixel(x, y));
            }
        }
        std::vector<uint8_t> decoded;
        const std::string error = pgs_test::DecodeRle(EncodePgsRle(picture, c.width, c.height),
                                                      c.width, c.height, decoded);
        EXPECT_EQ(error, "") << c.name;
        EXPECT_TRUE(decoded == picture) << c.name;
    }
}

}  // namespace
}  // namespace tsmuxer
