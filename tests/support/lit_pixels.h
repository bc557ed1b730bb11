#pragma once

// Counting what a subtitle lights in a decoded picture (ffmpeg's rawvideo, one row after
// another): how many pixels, and the rows and columns they span.

#include <string>

namespace korvane::test {

struct Lit {
    int count = 0;
    int firstRow = -1;  // -1 while none is lit
    int lastRow = -1;
    int firstColumn = -1;
    int lastColumn = -1;
};

// The pixels of a "gray" picture (a byte each) brighter than threshold.
Lit LitPixels(const std::string& gray, int width, int threshold = 150);

// The pixels of an "rgb24" picture (three bytes each) for which hit(r, g, b) holds.
Lit LitPixels(const std::string& rgb, int width, bool (*hit)(int r, int g, int b));

// A subtitle's colours in an rgb24 picture: a strong red, and white.
bool IsRed(int r, int g, int b);
bool IsWhite(int r, int g, int b);

}  // namespace korvane::test
