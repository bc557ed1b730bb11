#include "bitmap_stretch.h"

#include <algorithm>
#include <cmath>

namespace tsmuxer {

namespace {

// A colour weighted by its opacity, all four in 0..255.
struct Weighted {
    double r = 0, g = 0, b = 0, a = 0;
};

Weighted PixelOf(const PalettePicture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
        return {};
    }
    const uint8_t index = p.pixels[size_t(y) * p.linesize + x];
    if (index >= p.colors) {
        return {};
    }
    const uint32_t argb = p.palette[index];
    const double a = double(argb >> 24);
    return {double((argb >> 16) & 0xFF) * a / 255, double((argb >> 8) & 0xFF) * a / 255,
            double(argb & 0xFF) * a / 255, a};
}

using Taps = std::vector<std::pair<int, double>>;  // source pixel, weight

// The source pixels (of one axis) that make the output pixel covering source span [from, to):
// where the span is a pixel or less (enlarging), the two whose centres lie around its centre,
// blended by distance (bilinear); where it is more (shrinking), every pixel it covers, by how
// much it covers it (area average).
Taps TapsOf(double from, double to) {
    Taps taps;
    if (to - from <= 1.0) {
        const double centre = (from + to) / 2 - 0.5;
        const int first = int(std::floor(centre));
        const double t = centre - first;
        taps.push_back({first, 1 - t});
        taps.push_back({first + 1, t});
        return taps;
    }
    for (int i = int(std::floor(from)); i < int(std::ceil(to)); ++i) {
        const double cover = std::min<double>(to, i + 1) - std::max<double>(from, i);
        if (cover > 0) {
            taps.push_back({i, cover / (to - from)});
        }
    }
    return taps;
}

uint8_t Byte(double value) {
    return uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

FrameArea FilmArea(int filmWidth, int filmHeight, int frameWidth, int frameHeight) {
    if (filmWidth <= 0 || filmHeight <= 0) {
        return {0, 0, frameWidth, frameHeight};
    }
    int width = filmWidth;
    int height = filmHeight;
    if (width > frameWidth || height > frameHeight) {
        // Scaled down to fit, its shape kept.
        if (int64_t(filmWidth) * frameHeight >= int64_t(filmHeight) * frameWidth) {
            width = frameWidth;
            height = int(std::lround(double(filmHeight) * frameWidth / filmWidth));
        } else {
            height = frameHeight;
            width = int(std::lround(double(filmWidth) * frameHeight / filmHeight));
        }
    }
    width = std::clamp(width, 1, frameWidth);
    height = std::clamp(height, 1, frameHeight);
    return {(frameWidth - width) / 2, (frameHeight - height) / 2, width, height};
}

RgbaBitmap StretchPictures(const std::vector<PalettePicture>& pictures, int sourceWidth,
                           int sourceHeight, const FrameArea& film, int frameWidth,
                           int frameHeight) {
    RgbaBitmap bitmap;
    if (sourceWidth <= 0 || sourceHeight <= 0 || film.width <= 0 || film.height <= 0) {
        return bitmap;
    }
    const double sx = double(film.width) / sourceWidth;  // output pixels per source pixel
    const double sy = double(film.height) / sourceHeight;
    // The output pixels the pictures reach (a pixel more each side, for the blended edge).
    int left = frameWidth, top = frameHeight, right = 0, bottom = 0;
    for (const PalettePicture& p : pictures) {
        if (p.width <= 0 || p.height <= 0 || !p.pixels || !p.palette) {
            continue;
        }
        left = std::min(left, int(std::floor(film.x + p.x * sx)) - 1);
        top = std::min(top, int(std::floor(film.y + p.y * sy)) - 1);
        right = std::max(right, int(std::ceil(film.x + (p.x + p.width) * sx)) + 1);
        bottom = std::max(bottom, int(std::ceil(film.y + (p.y + p.height) * sy)) + 1);
    }
    left = std::max(left, film.x);
    top = std::max(top, film.y);
    right = std::min(right, film.x + film.width);
    bottom = std::min(bottom, film.y + film.height);
    if (right <= left || bottom <= top) {
        return bitmap;
    }
    std::vector<Weighted> canvas(size_t(right - left) * (bottom - top));
    for (const PalettePicture& p : pictures) {
        if (p.width <= 0 || p.height <= 0 || !p.pixels || !p.palette) {
            continue;
        }
        // The taps of each output column and row, in the picture's own coordinates.
        std::vector<Taps> columns, rows;
        for (int x = left; x < right; ++x) {
            const double x0 = (x - film.x) / sx - p.x;
            columns.push_back(TapsOf(x0, x0 + 1 / sx));
        }
        for (int y = top; y < bottom; ++y) {
            const double y0 = (y - film.y) / sy - p.y;
            rows.push_back(TapsOf(y0, y0 + 1 / sy));
        }
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                Weighted over;
                for (const auto& [py, wy] : rows[y - top]) {
                    for (const auto& [px, wx] : columns[x - left]) {
                        const Weighted w = PixelOf(p, px, py);
                        const double k = wx * wy;
                        over.r += w.r * k;
                        over.g += w.g * k;
                        over.b += w.b * k;
                        over.a += w.a * k;
                    }
                }
                if (over.a <= 0) {
                    continue;
                }
                // A later picture lies over an earlier one.
                Weighted& under = canvas[size_t(y - top) * (right - left) + (x - left)];
                const double keep = 1 - over.a / 255;
                under = {over.r + under.r * keep, over.g + under.g * keep, over.b + under.b * keep,
                         over.a + under.a * keep};
            }
        }
    }
    // Cut to the pixels that show.
    int minX = right, minY = bottom, maxX = left - 1, maxY = top - 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (Byte(canvas[size_t(y - top) * (right - left) + (x - left)].a) > 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < minX) {
        return bitmap;
    }
    bitmap.x = minX;
    bitmap.y = minY;
    bitmap.width = maxX - minX + 1;
    bitmap.height = maxY - minY + 1;
    bitmap.rgba.assign(size_t(bitmap.width) * bitmap.height * 4, 0);
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const Weighted& w = canvas[size_t(y - top) * (right - left) + (x - left)];
            uint8_t* out = &bitmap.rgba[(size_t(y - minY) * bitmap.width + (x - minX)) * 4];
            out[3] = Byte(w.a);
            if (out[3] > 0) {
                // Back to a plain colour: the opacity taken out again.
                out[0] = Byte(w.r * 255 / w.a);
                out[1] = Byte(w.g * 255 / w.a);
                out[2] = Byte(w.b * 255 / w.a);
            }
        }
    }
    return bitmap;
}

}  // namespace tsmuxer
