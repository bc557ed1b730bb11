/*
 * Reduces an RGBA picture to palette indexes. QuantizeBitmap counts the visible colours in a
 * ColorTable, splits them into at most 255 groups, turns each group's average into a Y'CbCr entry
 * with ToPaletteEntry, and then walks the pixels again to write the indexes. The table serves
 * twice: its values are pixel counts at first and palette indexes once the groups are settled.
 */
#include "palette_quantizer.h"

#include <algorithm>
#include <cmath>

namespace tsmuxer {

// White (255, 255, 255) gives Y 235 with Cb and Cr at 128. Pure red under BT.709 has luma 54.2, so
// Y is 63, Cb 102 and Cr 240, the top of its range.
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

namespace {

// The distinct colours of a picture: an open-addressing table, as a picture of text has a few
// hundred to a few thousand of them among up to millions of pixels.
class ColorTable {
  public:
    // The slot of `key`, added when new.
    size_t find(uint32_t key) {
        // At most half the slots are used, so probing meets a free one and stops. The check comes
        // before hashing because an empty table has no slots to mask with. Growing moves the keys,
        // so a slot number holds only until the table next grows.
        if ((used_ + 1) * 2 > keys_.size()) {
            grow();
        }
        size_t slot = Hash(key) & (keys_.size() - 1);
        // The full flag, not the key, marks a used slot, as 0 is a possible key.
        while (full_[slot] && keys_[slot] != key) {
            slot = (slot + 1) & (keys_.size() - 1);
        }
        if (!full_[slot]) {
            full_[slot] = 1;
            keys_[slot] = key;
            values_[slot] = 0;
            order_.push_back(key);
            ++used_;
        }
        return slot;
    }
    uint32_t& value(size_t slot) { return values_[slot]; }
    const std::vector<uint32_t>& keys() const { return order_; }  // in order of first use

  private:
    // The low bits of the product depend only on the low bits of the key, here alpha and blue. The
    // shifted term brings green and red into the bits that the mask keeps.
    static size_t Hash(uint32_t key) { return size_t(key * 2654435761u) ^ (key >> 15); }
    // Values are read out through the old slots before the arrays are wiped. Adding the keys again
    // in their old order keeps keys() in order of first use. The size stays a power of two, which
    // the masks rely on.
    void grow() {
        const std::vector<uint32_t> order = std::move(order_);
        std::vector<uint32_t> values;
        for (const uint32_t key : order) {
            values.push_back(values_[slotOf(key)]);
        }
        const size_t size = keys_.empty() ? 1024 : keys_.size() * 2;
        keys_.assign(size, 0);
        values_.assign(size, 0);
        full_.assign(size, 0);
        used_ = 0;
        order_.clear();
        for (size_t i = 0; i < order.size(); ++i) {
            value(find(order[i])) = values[i];
        }
    }
    // The key must be in the table: the loop does not stop at a free slot.
    size_t slotOf(uint32_t key) const {
        size_t slot = Hash(key) & (keys_.size() - 1);
        while (keys_[slot] != key || !full_[slot]) {
            slot = (slot + 1) & (keys_.size() - 1);
        }
        return slot;
    }
    std::vector<uint32_t> keys_, values_;
    std::vector<uint8_t> full_;
    std::vector<uint32_t> order_;
    size_t used_ = 0;
};

}  // namespace

IndexedBitmap QuantizeBitmap(const RgbaBitmap& bitmap, ColorMatrix matrix) {
    IndexedBitmap out;
    out.width = bitmap.width;
    out.height = bitmap.height;
    const size_t count = size_t(bitmap.width) * size_t(bitmap.height);
    out.pixels.assign(count, 0);
    out.palette.push_back(PaletteEntry{});

    auto keyOf = [&](size_t i) {
        const uint8_t* p = &bitmap.rgba[i * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    // Every visible colour with its pixel count (neighbours often share it: text is runs).
    ColorTable exact;
    uint32_t lastKey = 0;
    size_t lastSlot = 0;
    bool haveLast = false;
    for (size_t i = 0; i < count; ++i) {
        if (bitmap.rgba[i * 4 + 3] == 0) {
            continue;
        }
        const uint32_t key = keyOf(i);
        // The remembered slot is reused only while the colour repeats, with no find in between
        // that could move it.
        if (!haveLast || key != lastKey) {
            lastSlot = exact.find(key);
            lastKey = key;
            haveLast = true;
        }
        ++exact.value(lastSlot);
    }

    // Median cut (Heckbert, "Color image quantization for frame buffer display", 1982): while
    // there are more colours than entries, split the group with the widest spread in one
    // component at its pixel-weighted median. Each entry is its group's weighted average.
    struct Color {
        uint8_t c[4];
        double pixels;
        size_t slot;
    };
    std::vector<Color> colors;
    for (const uint32_t key : exact.keys()) {
        const size_t slot = exact.find(key);
        colors.push_back({{uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)},
                          double(exact.value(slot)),
                          slot});
    }
    struct Group {
        size_t begin, end;
        int widest = -1;  // the widest spread of one component; -1 for a single colour
        int component = 0;
    };
    // Takes the group by value and returns it measured. On equal spreads the earlier component
    // wins, in the order red, green, blue, alpha.
    auto measure = [&](Group g) {
        if (g.end - g.begin < 2) {
            return g;
        }
        for (int k = 0; k < 4; ++k) {
            uint8_t low = 255, high = 0;
            for (size_t i = g.begin; i < g.end; ++i) {
                low = std::min(low, colors[i].c[k]);
                high = std::max(high, colors[i].c[k]);
            }
            if (high - low > g.widest) {
                g.widest = high - low;
                g.component = k;
            }
        }
        return g;
    };
    std::vector<Group> groups = {measure({0, colors.size()})};
    // 255 groups and the transparent entry make 256, so an index fits in a byte.
    while (groups.size() < 255) {
        size_t pick = 0;
        for (size_t g = 1; g < groups.size(); ++g) {
            if (groups[g].widest > groups[pick].widest) {
                pick = g;
            }
        }
        // The colours are distinct, so a group of two or more has a spread of at least 1.
        if (groups[pick].widest <= 0) {
            break;  // every colour has an entry of its own
        }
        // A copy, since groups[pick] is overwritten before g.end is read for the second half.
        const Group g = groups[pick];
        const int k = g.component;
        // Sorting stays inside this group's range, so the ranges of the other groups still hold.
        std::sort(colors.begin() + long(g.begin), colors.begin() + long(g.end),
                  [k](const Color& a, const Color& b) { return a.c[k] < b.c[k]; });
        double total = 0, half = 0;
        for (size_t i = g.begin; i < g.end; ++i) {
            total += colors[i].pixels;
        }
        size_t split = g.begin + 1;
        // Stopping one short of the end leaves both halves with a colour. Pixel counts 5, 2, 1
        // split after the first, as 5 is over half of 8; counts 1, 1, 6 split after the second.
        for (size_t i = g.begin; i + 1 < g.end; ++i) {
            half += colors[i].pixels;
            split = i + 1;
            if (half * 2 >= total) {
                break;
            }
        }
        groups[pick] = measure({g.begin, split});
        groups.push_back(measure({split, g.end}));
    }
    for (const Group& g : groups) {
        double sum[5] = {0, 0, 0, 0, 0};
        for (size_t i = g.begin; i < g.end; ++i) {
            for (int k = 0; k < 4; ++k) {
                sum[k] += colors[i].c[k] * colors[i].pixels;
            }
            sum[4] += colors[i].pixels;
            // The count is no longer needed here, as Color holds its own copy. The palette's size
            // before the push is the index this group's entry will get, 1 for the first group.
            exact.value(colors[i].slot) = uint32_t(out.palette.size());
        }
        out.palette.push_back(ToPaletteEntry(sum[0] / sum[4], sum[1] / sum[4], sum[2] / sum[4],
                                             sum[3] / sum[4], matrix));
    }
    haveLast = false;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bitmap.rgba[i * 4 + 3] == 0) {
            continue;
        }
        const uint32_t key = keyOf(i);
        if (!haveLast || key != lastKey) {
            // The value is now the palette index of the colour's group.
            lastIndex = uint8_t(exact.value(exact.find(key)));
            lastKey = key;
            haveLast = true;
        }
        out.pixels[i] = lastIndex;
    }
    return out;
}

}  // namespace tsmuxer
