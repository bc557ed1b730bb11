/*
 * Walks a raw picture from its first pixel to its last and gathers those that pass a test into a
 * count and a bounding box. Both LitPixels scans hand Count pixel indexes in rising order, which
 * its handling of rows needs.
 */
#include "lit_pixels.h"

#include <algorithm>

namespace korvane::test {

namespace {

// Pixel 1930 at width 1920 is row 1, column 10.
void Count(Lit& lit, size_t pixel, int width) {
    const int row = static_cast<int>(pixel / size_t(width));
    const int column = static_cast<int>(pixel % size_t(width));
    // The first hit replaces the -1 in firstColumn, which min() would otherwise keep.
    if (lit.count++ == 0) {
        lit.firstRow = row;
        lit.firstColumn = column;
    }
    lit.lastRow = row;
    lit.firstColumn = std::min(lit.firstColumn, column);
    lit.lastColumn = std::max(lit.lastColumn, column);
}

}  // namespace

Lit LitPixels(const std::string& gray, int width, int threshold) {
    Lit lit;
    for (size_t i = 0; i < gray.size(); ++i) {
        if (static_cast<unsigned char>(gray[i]) > threshold) {
            Count(lit, i, width);
        }
    }
    return lit;
}

Lit LitPixels(const std::string& rgb, int width, bool (*hit)(int r, int g, int b)) {
    Lit lit;
    // An incomplete triple at the end is left out.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (hit(static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2]))) {
            Count(lit, i / 3, width);
        }
    }
    return lit;
}

bool IsRed(int r, int g, int b) {
    return r > 150 && g < 90 && b < 90;
}

bool IsWhite(int r, int g, int b) {
    return r > 200 && g > 200 && b > 200;
}

}  // namespace korvane::test
