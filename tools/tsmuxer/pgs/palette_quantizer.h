#pragma once

// A subtitle picture reduced to the at most 256 colours a PGS palette holds, index 0 being fully
// transparent (the colour the run-length code shortens best).

#include <cstdint>
#include <vector>

#include "text_renderer.h"

namespace tsmuxer {

// One palette entry as a PGS palette definition carries it: limited-range Y, Cr, Cb and alpha.
struct PaletteEntry {
    uint8_t y = 16, cr = 128, cb = 128, alpha = 0;
};

struct IndexedBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;        // width * height indices, rows top down
    std::vector<PaletteEntry> palette;  // palette[i] is index i; palette[0] is transparent
};

enum class ColorMatrix { Bt601, Bt709 };

// Exact when the picture has at most 255 visible colours; otherwise close colours share an entry
// (median cut over the picture's colours, weighted by their pixels).
IndexedBitmap QuantizeBitmap(const RgbaBitmap& bitmap, ColorMatrix matrix);

// HD pictures use BT.709, SD (576 lines or fewer) BT.601, as players and FFmpeg assume.
inline ColorMatrix MatrixForHeight(int videoHeight) {
    return videoHeight <= 576 ? ColorMatrix::Bt601 : ColorMatrix::Bt709;
}

// Straight RGB (0-255) to limited-range Y'CbCr (ITU-R BT.601 / BT.709, clause 3).
PaletteEntry ToPaletteEntry(double r, double g, double b, double alpha, ColorMatrix matrix);

}  // namespace tsmuxer
