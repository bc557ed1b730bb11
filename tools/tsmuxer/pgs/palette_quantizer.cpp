#include "palette_quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>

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

namespace {

// The distinct colours of a picture: an open-addressing table, as a picture of text has a few
// hundred to a few thousand of them among up to millions of pixels.
class ColorTable {
  public:
    // The slot of `key`, added when new.
    size_t find(uint32_t key) {
        if ((used_ + 1) * 2 > keys_.size()) {
            grow();
        }
        size_t slot = Hash(key) & (keys_.size() - 1);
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
    static size_t Hash(uint32_t key) { return size_t(key * 2654435761u) ^ (key >> 15); }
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

uint32_t Reduce(uint32_t rgba, int bits) {
    const uint32_t keep = (0xFFu << (8 - bits)) & 0xFFu;
    return rgba & (keep << 24 | keep << 16 | keep << 8 | keep);
}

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
        if (!haveLast || key != lastKey) {
            lastSlot = exact.find(key);
            lastKey = key;
            haveLast = true;
        }
        ++exact.value(lastSlot);
    }

    // The finest precision at which they fit in 255 entries; each entry is the average of the
    // colours that share its upper bits, weighted by their pixels.
    int bits = 8;
    for (; bits > 1; --bits) {
        ColorTable reduced;
        for (const uint32_t key : exact.keys()) {
            reduced.find(Reduce(key, bits));
            if (reduced.keys().size() > 255) {
                break;
            }
        }
        if (reduced.keys().size() <= 255) {
            break;
        }
    }
    ColorTable entries;
    std::vector<std::array<double, 5>> sums;  // r, g, b, alpha, pixel count
    std::vector<uint32_t> entryOf;            // exact colour (in key order) -> palette index
    for (const uint32_t key : exact.keys()) {
        const size_t slot = entries.find(Reduce(key, bits));
        if (entries.value(slot) == 0) {
            sums.push_back({0, 0, 0, 0, 0});
            entries.value(slot) = uint32_t(sums.size());
        }
        const uint32_t index = entries.value(slot);
        const double pixels = exact.value(exact.find(key));
        auto& sum = sums[index - 1];
        sum[0] += double(key >> 24) * pixels;
        sum[1] += double((key >> 16) & 0xFF) * pixels;
        sum[2] += double((key >> 8) & 0xFF) * pixels;
        sum[3] += double(key & 0xFF) * pixels;
        sum[4] += pixels;
        entryOf.push_back(index);
    }
    for (size_t k = 0; k < exact.keys().size(); ++k) {
        exact.value(exact.find(exact.keys()[k])) = entryOf[k];
    }
    haveLast = false;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bitmap.rgba[i * 4 + 3] == 0) {
            continue;
        }
        const uint32_t key = keyOf(i);
        if (!haveLast || key != lastKey) {
            lastIndex = uint8_t(exact.value(exact.find(key)));
            lastKey = key;
            haveLast = true;
        }
        out.pixels[i] = lastIndex;
    }
    for (const auto& sum : sums) {
        out.palette.push_back(ToPaletteEntry(sum[0] / sum[4], sum[1] / sum[4], sum[2] / sum[4],
                                             sum[3] / sum[4], matrix));
    }
    return out;
}

}  // namespace tsmuxer
