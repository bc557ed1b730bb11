// Palette entries in the colour space players expect, and pictures of many colours brought down
// to a PGS palette without visible change.

#include <gtest/gtest.h>

#include <cstdlib>

#include "palette_quantizer.h"

namespace tsmuxer {
namespace {

// Every component is compared exactly, so a change in rounding inside ToPaletteEntry fails here.
// Pure red tells the matrices apart: Y is 63 with BT.709 and 81 with BT.601. Alpha takes no part
// in the conversion and must come back as the 200 passed in.
TEST(Palette, ConvertsToLimitedRangeYCbCrOfTheFramesMatrix) {
    struct Case {
        int r, g, b;
        ColorMatrix matrix;
        int y, cb, cr;
    };
    // Values from the matrices of ITU-R BT.709 and BT.601 at 8 bits, limited range.
    const Case cases[] = {
        {255, 255, 255, ColorMatrix::Bt709, 235, 128, 128},
        {0, 0, 0, ColorMatrix::Bt709, 16, 128, 128},
        {255, 0, 0, ColorMatrix::Bt709, 63, 102, 240},
        {0, 0, 255, ColorMatrix::Bt709, 32, 240, 118},
        {255, 0, 0, ColorMatrix::Bt601, 81, 90, 240},
        {0, 255, 0, ColorMatrix::Bt601, 145, 54, 34},
    };
    for (const auto& c : cases) {
        const PaletteEntry e = ToPaletteEntry(c.r, c.g, c.b, 200, c.matrix);
        EXPECT_EQ(int(e.y), c.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(int(e.cb), c.cb) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(int(e.cr), c.cr) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(int(e.alpha), 200);
    }
    EXPECT_EQ(MatrixForHeight(576), ColorMatrix::Bt601);
    EXPECT_EQ(MatrixForHeight(720), ColorMatrix::Bt709);
}

// `colors` colours with fully transparent pixels between them; past 255 they are what
// antialiased outlined text holds: fill and outline colour mixed at every opacity.
RgbaBitmap Picture(int width, int height, int colors) {
    RgbaBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // Colours cycle by position and every seventh pixel is a hole, pixel 0 included. The holes
    // keep the RGB of their colour, so only alpha marks them as transparent.
    for (int i = 0; i < width * height; ++i) {
        const int c = i % colors;
        const bool hole = i % 7 == 0;
        if (colors <= 255) {
            // The products wrap at 256, but alpha is 1 + c and differs for each colour, so no two
            // colours can merge. With 255 colours the palette is exactly full: 255 visible entries
            // plus the transparent one.
            bitmap.rgba.insert(bitmap.rgba.end(), {uint8_t(c * 37), uint8_t(c * 11),
                                                   uint8_t(255 - c), uint8_t(hole ? 0 : 1 + c)});
        } else {
            // Here mix runs from 0 to 252 in steps of 4 and alpha from 1 to 255, which gives 64 *
            // 255 combinations. For c = 130, mix is 8 and alpha is 3, so the pixel is (247, 247,
            // 68, 3).
            const int mix = c % 64 * 4, alpha = 1 + c / 64 % 255;
            bitmap.rgba.insert(bitmap.rgba.end(),
                               {uint8_t(255 - mix), uint8_t(255 - mix), uint8_t(64 + mix / 2),
                                uint8_t(hole ? 0 : alpha)});
        }
    }
    return bitmap;
}

TEST(Palette, FitsAnyPictureInto256EntriesWithTransparencyAtZero) {
    struct Case {
        int colors;
        int maxError;  // per Y'CbCr-alpha component
    };
    // Up to 255 visible colours fit beside the transparent entry and must be kept without loss.
    // The last case has 16320 colours in 20480 pixels, so entries must be shared and an error of
    // 12 is allowed.
    const Case cases[] = {{200, 0}, {255, 0}, {64 * 255, 12}};
    for (const auto& c : cases) {
        const RgbaBitmap bitmap = Picture(256, 80, c.colors);
        const IndexedBitmap indexed = QuantizeBitmap(bitmap, ColorMatrix::Bt709);
        ASSERT_LE(indexed.palette.size(), 256u) << c.colors;
        EXPECT_EQ(indexed.palette[0].alpha, 0);
        int worst = 0;
        for (size_t i = 0; i < indexed.pixels.size(); ++i) {
            const uint8_t* p = &bitmap.rgba[i * 4];
            if (p[3] == 0) {
                ASSERT_EQ(indexed.pixels[i], 0) << "transparent pixel " << i;
                continue;
            }
            // Index 0 is reserved for full transparency, so even a pixel of alpha 1 needs another
            // entry.
            ASSERT_NE(indexed.pixels[i], 0) << "visible pixel " << i;
            ASSERT_LT(indexed.pixels[i], indexed.palette.size());
            const PaletteEntry want = ToPaletteEntry(p[0], p[1], p[2], p[3], ColorMatrix::Bt709);
            const PaletteEntry got = indexed.palette[indexed.pixels[i]];
            for (const auto& [a, b] :
                 {std::pair{want.y, got.y}, std::pair{want.cb, got.cb}, std::pair{want.cr, got.cr},
                  std::pair{want.alpha, got.alpha}}) {
                // Both sides are already in palette form, so rounding from RGB is not counted as
                // error. One bad component of one pixel is enough to raise the result.
                worst = std::max(worst, std::abs(int(a) - int(b)));
            }
        }
        EXPECT_LE(worst, c.maxError) << c.colors << " colours";
    }
}

}  // namespace
}  // namespace tsmuxer
