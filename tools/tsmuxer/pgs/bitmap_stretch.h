#pragma once

// Subtitle pictures made for one frame (a DVD's 720x576) drawn again in another: the place of
// the film's picture in the output frame, and a smooth stretch of palette pictures into it.

#include <cstdint>
#include <vector>

#include "text_renderer.h"

namespace tsmuxer {

// One palette picture of a subtitle, placed in its source frame.
struct PalettePicture {
    int x = 0, y = 0, width = 0, height = 0;
    const uint8_t* pixels = nullptr;  // width bytes a row, `linesize` apart, palette indexes
    int linesize = 0;
    const uint32_t* palette = nullptr;  // ARGB, not premultiplied
    int colors = 0;                     // an index at or past this is transparent
};

// A rectangle of the output frame.
struct FrameArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a film of filmWidth x filmHeight pixels shows in a frameWidth x frameHeight output:
// at its own size when it fits, else scaled down to fit with its shape kept, and centred (as
// the padding of a re-encoded film and a player showing a smaller picture put it). The whole
// frame when the film's size is not known.
FrameArea FilmArea(int filmWidth, int filmHeight, int frameWidth, int frameHeight);

// The pictures of one subtitle, made in a sourceWidth x sourceHeight frame, stretched onto
// `film` of a frameWidth x frameHeight output, as one picture covering all of them (in frame
// coordinates; empty when nothing shows). The stretch is bilinear (area-averaged where the
// picture shrinks) on colours weighted by their opacity, so the letters' edges are smooth and
// keep their own colour instead of taking on that of the transparent pixels beside them.
RgbaBitmap StretchPictures(const std::vector<PalettePicture>& pictures, int sourceWidth,
                           int sourceHeight, const FrameArea& film, int frameWidth,
                           int frameHeight);

}  // namespace tsmuxer
