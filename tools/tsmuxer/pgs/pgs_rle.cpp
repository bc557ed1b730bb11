/*
 * Turns an image of palette indices into PGS run-length bytes, one line after another.
 * EncodePgsRle finds each stretch of equal pixels and PutRun codes it. Stretches stop at the
 * line's end, so no run crosses into the next line.
 */
#include "pgs_rle.h"

#include <cstddef>

namespace tsmuxer {

namespace {

void PutRun(std::vector<uint8_t>& out, uint8_t color, int length) {
    while (length > 0) {
        // A longer run is split: 20000 pixels of colour 5 become 16383 (00 FF FF 05) and 3617 (00
        // CE 21 05).
        const int run = length > 16383 ? 16383 : length;
        length -= run;
        if (color != 0 && run < 3) {
            out.insert(out.end(), size_t(run), color);  // shorter than any run code
            continue;
        }
        out.push_back(0x00);
        const uint8_t flags = uint8_t((color != 0 ? 0x80 : 0x00) | (run >= 64 ? 0x40 : 0x00));
        if (run >= 64) {
            out.push_back(uint8_t(flags | (run >> 8)));
            out.push_back(uint8_t(run & 0xFF));
        } else {
            out.push_back(uint8_t(flags | run));
        }
        if (color != 0) {
            out.push_back(color);
        }
    }
}

}  // namespace

std::vector<uint8_t> EncodePgsRle(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() / 4 + size_t(height) * 2);
    for (int y = 0; y < height; ++y) {
        // `pixels` must hold at least width * height indices, without padding between lines.
        const uint8_t* line = &pixels[size_t(y) * size_t(width)];
        int x = 0;
        while (x < width) {
            int end = x + 1;
            while (end < width && line[end] == line[x]) {
                ++end;
            }
            PutRun(out, line[x], end - x);
            x = end;
        }
        out.push_back(0x00);
        out.push_back(0x00);
    }
    return out;
}

}  // namespace tsmuxer
