#include "palette_quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace tsmuxer {

PaletteEntry ToPaletteEntry(double r, double g, double b, double alpha, ColorMatrix matrix) {
    const double kr = matrix == ColorMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == ColorMatrix::Bt709 ? 0.0722 : 0.114;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;  // 0-255
    const double cb = (b - y) / (2 * (1 - kb));            // -127.5..127.5
    const double cr = (r - y) / (2 * (1 - kr));
    auto byte = [](double v, double low, double high) {
        return uint8_t(std::clamp(std::lround(v), long(low), long(high)));
    };
    PaletteEntry entry;
    entry.y = byte(16 + y * 219.0 / 255.0, 16, 235);
    entry.cb = byte(128 + cb * 224.0 / 255.0, 16, 240);
    entry.cr = byte(128 + cr * 224.0 / 255.0, 16, 240);
    entry.alpha = byte(alpha, 0, 255);
    return entry;
}

IndexedBitmap QuantizeBitmap(const RgbaBitmap& bitmap, ColorMatrix matrix) {
    IndexedBitmap out;
    out.width = bitmap.width;
    out.height = bitmap.height;
    const size_t count = size_t(bitmap.width) * size_t(bitmap.height);
    out.pixels.assign(count, 0);
    out.palette.push_back(PaletteEntry{});

    auto keyOf = [&](size_t i, int bits) {
        const uint8_t* p = &bitmap.rgba[i * 4];
        const int shift = 8 - bits;
        return uint32_t(p[0] >> shift) << 24 | uint32_t(p[1] >> shift) << 16 |
               uint32_t(p[2] >> shift) << 8 | uint32_t(p[3] >> shift);
    };
    // The finest precision at which the visible colours fit in 255 entries.
    int bits = 8;
    std::unordered_map<uint32_t, int> index;
    for (; bits >= 1; --bits) {
        index.clear();
        for (size_t i = 0; i < count && index.size() <= 255; ++i) {
            if (bitmap.rgba[i * 4 + 3] != 0) {
                index.emplace(keyOf(i, bits), 0);
            }
        }
        if (index.size() <= 255) {
            break;
        }
    }

    // Entries in order of first appearance; each the average of its pixels.
    std::vector<std::array<double, 5>> sums;  // r, g, b, alpha, pixel count
    index.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &bitmap.rgba[i * 4];
        if (p[3] == 0) {
            continue;
        }
        const auto [it, added] = index.emplace(keyOf(i, bits), int(sums.size()) + 1);
        if (added) {
            sums.push_back({0, 0, 0, 0, 0});
        }
        auto& sum = sums[size_t(it->second) - 1];
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
        sum[4] += 1;
        out.pixels[i] = uint8_t(it->second);
    }
    for (const auto& sum : sums) {
        out.palette.push_back(ToPaletteEntry(sum[0] / sum[4], sum[1] / sum[4], sum[2] / sum[4],
                                             sum[3] / sum[4], matrix));
    }
    return out;
}

}  // namespace tsmuxer
