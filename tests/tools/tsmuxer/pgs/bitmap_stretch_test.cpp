// Palette pictures made for a DVD frame drawn again in a larger frame: where the film shows,
// and a stretch whose edges are smooth and keep the letters' colour.

#include "bitmap_stretch.h"

#include <gtest/gtest.h>

namespace tsmuxer {
namespace {

TEST(FilmArea, TheFilmAtItsSizeOrFittedAndCentred) {
    struct Case {
        int filmWidth, filmHeight, frameWidth, frameHeight;
        int x, y, width, height;
    };
    const Case cases[] = {
        {1280, 544, 1280, 720, 0, 88, 1280, 544},      // letterboxed 720p
        {1920, 800, 1920, 1080, 0, 140, 1920, 800},    // letterboxed 1080p
        {1024, 576, 1280, 720, 128, 72, 1024, 576},    // smaller: not enlarged
        {1440, 1080, 1920, 1080, 240, 0, 1440, 1080},  // pillarboxed
        {3840, 1600, 1920, 1080, 0, 140, 1920, 800},   // scaled down by its width
        {2000, 1200, 1920, 1080, 60, 0, 1800, 1080},   // scaled down by its height
        {1920, 1080, 1920, 1080, 0, 0, 1920, 1080},
        {0, 0, 1920, 1080, 0, 0, 1920, 1080},  // size not known: the whole frame
    };
    for (const Case& c : cases) {
        const FrameArea area = FilmArea(c.filmWidth, c.filmHeight, c.frameWidth, c.frameHeight);
        EXPECT_EQ(area.x, c.x) << c.filmWidth << "x" << c.filmHeight;
        EXPECT_EQ(area.y, c.y) << c.filmWidth << "x" << c.filmHeight;
        EXPECT_EQ(area.width, c.width) << c.filmWidth << "x" << c.filmHeight;
        EXPECT_EQ(area.height, c.height) << c.filmWidth << "x" << c.filmHeight;
    }
}

// A picture of 6x4 palette pixels: a 2x2 block of the given colour on transparent black,
// placed at (3, 2) of a 12x8 frame.
struct Block {
    uint8_t pixels[4][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}, {0}};
    uint32_t palette[2];
    explicit Block(uint32_t argb) : palette{0x00000000, argb} {}
    PalettePicture picture() const { return {3, 2, 6, 4, &pixels[0][0], 6, palette, 2}; }
};

const uint8_t* At(const RgbaBitmap& bitmap, int x, int y) {
    return &bitmap.rgba[(size_t(y - bitmap.y) * bitmap.width + (x - bitmap.x)) * 4];
}

TEST(StretchPictures, EdgesAreSmoothAndKeepTheirColour) {
    // Enlarged three times; the block covers frame pixels 5..7 x 3..4, output 15..21 x 9..15.
    for (const uint32_t argb : {0xFFFFFFFFu, 0xFFE0C020u, 0x80FFFFFFu}) {
        SCOPED_TRACE(argb);
        const Block block(argb);
        const RgbaBitmap out = StretchPictures({block.picture()}, 12, 8, {0, 0, 36, 24}, 36, 24);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.rgba.size(), size_t(out.width) * out.height * 4);
        // Around the block, a pixel at most to each side for the blended edge.
        EXPECT_GE(out.x, 14);
        EXPECT_LE(out.x + out.width, 22);
        EXPECT_GE(out.y, 8);
        EXPECT_LE(out.y + out.height, 16);
        // The middle of the block is the block's own colour and opacity.
        const uint8_t* middle = At(out, 18, 12);
        EXPECT_EQ(middle[3], argb >> 24);
        int partial = 0;
        for (int y = out.y; y < out.y + out.height; ++y) {
            for (int x = out.x; x < out.x + out.width; ++x) {
                const uint8_t* p = At(out, x, y);
                if (p[3] == 0) {
                    continue;
                }
                partial += p[3] < (argb >> 24);
                // No grey fringe from the transparent black around the block.
                EXPECT_NEAR(p[0], (argb >> 16) & 0xFF, 1) << x << "," << y;
                EXPECT_NEAR(p[1], (argb >> 8) & 0xFF, 1) << x << "," << y;
                EXPECT_NEAR(p[2], argb & 0xFF, 1) << x << "," << y;
            }
        }
        // A nearest-neighbour stretch has only whole pixels; this one blends the edges.
        EXPECT_GT(partial, 8);
    }
}

TEST(StretchPictures, ShrinkingAveragesTheCoveredPixels) {
    // A frame of 12 pixels onto 6: two source pixels make one; the block's columns 5..6 and
    // rows 3..4 become frame pixels 2..3 and 1..2, half covered at their outer sides.
    const Block block(0xFFFFFFFFu);
    const RgbaBitmap out = StretchPictures({block.picture()}, 12, 8, {0, 0, 6, 4}, 6, 4);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
    for (int y = 1; y <= 2; ++y) {
        for (int x = 2; x <= 3; ++x) {
            EXPECT_NEAR(At(out, x, y)[3], 64, 1) << x << "," << y;  // a quarter covered
            EXPECT_EQ(At(out, x, y)[0], 255);
        }
    }
}

// A letterboxed film takes the middle third of the frame's height: a picture at the bottom of
// the DVD frame shows at the bottom of the film, not in the bar below it.
TEST(StretchPictures, ThePicturesGoWhereTheFilmIs) {
    const uint8_t pixels[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    const uint32_t palette[2] = {0, 0xFFFFFFFFu};
    const PalettePicture bottom{4, 6, 4, 2, &pixels[0][0], 4, palette, 2};  // rows 6..7 of 8
    const FrameArea film = FilmArea(36, 8, 36, 24);
    EXPECT_EQ(film.y, 8);
    const RgbaBitmap out = StretchPictures({bottom}, 12, 8, film, 36, 24);
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.y, film.y + 5);
    EXPECT_LE(out.y + out.height, film.y + film.height);
    EXPECT_EQ(At(out, 18, film.y + 7)[3], 255);
    // The whole frame would have put it in the lower bar.
    const RgbaBitmap whole = StretchPictures({bottom}, 12, 8, {0, 0, 36, 24}, 36, 24);
    EXPECT_GE(whole.y, film.y + film.height);
}

}  // namespace
}  // namespace tsmuxer
