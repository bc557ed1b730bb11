/*
 * Checks a PGS stream both by its bytes and by its picture. ReadSup cuts a file into segments, and
 * DecodeRle turns run-length data into one palette index per pixel. OverlayFrames has FFmpeg draw
 * the stream instead, and InkBox finds the drawn area in one of the resulting frames. The
 * functions share no state, and the two parsers report bad data as text rather than by throwing,
 * so a test can print it.
 */
#include "sup_reader.h"

#include <cstdlib>

#include "test_support.h"

namespace pgs_test {

std::vector<SupSegment> ReadSup(const std::string& bytes, std::string& error) {
    std::vector<SupSegment> segments;
    size_t at = 0;
    // Goes through unsigned char because plain char may be signed: a byte such as 0x80 would
    // otherwise sign-extend and spoil the shifts below.
    auto u8 = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    while (at < bytes.size()) {
        if (at + 13 > bytes.size() || bytes[at] != 'P' || bytes[at + 1] != 'G') {
            error = "no segment header at byte " + std::to_string(at);
            return segments;
        }
        SupSegment s;
        s.pts = u8(at + 2) << 24 | u8(at + 3) << 16 | u8(at + 4) << 8 | u8(at + 5);
        s.dts = u8(at + 6) << 24 | u8(at + 7) << 16 | u8(at + 8) << 8 | u8(at + 9);
        s.type = uint8_t(u8(at + 10));
        // The two length bytes count the payload alone, so the next segment starts 13 + length
        // bytes on. A length of zero is accepted and gives an empty payload.
        const size_t length = u8(at + 11) << 8 | u8(at + 12);
        if (at + 13 + length > bytes.size()) {
            error = "segment at byte " + std::to_string(at) + " runs past the end";
            return segments;
        }
        s.payload.assign(bytes.begin() + long(at + 13), bytes.begin() + long(at + 13 + length));
        segments.push_back(std::move(s));
        at += 13 + length;
    }
    return segments;
}

std::string DecodeRle(const std::vector<uint8_t>& rle, int width, int height,
                      std::vector<uint8_t>& pixels) {
    pixels.clear();
    size_t i = 0;
    int x = 0, y = 0;
    auto take = [&]() -> int { return i < rle.size() ? rle[i++] : -1; };
    // Only an end-of-line code advances y, so the last line needs its code too; without it the
    // data is reported as ending in that line.
    while (y < height) {
        const int c = take();
        if (c < 0) {
            return "data ends in line " + std::to_string(y);
        }
        int color = c, run = 1;
        if (c == 0) {
            const int flags = take();
            if (flags < 0) {
                return "data ends in a run code";
            }
            if (flags == 0) {
                if (x != width) {
                    return "line " + std::to_string(y) + " has " + std::to_string(x) +
                           " pixels, not " + std::to_string(width);
                }
                x = 0;
                ++y;
                continue;
            }
            // The low six bits hold a short run; flag 0x40 adds a byte for a longer one, and flag
            // 0x80 says a colour byte follows. So 00 83 05 is three pixels of colour 5, and 00 41
            // 2C is 1 << 8 | 0x2C = 300 pixels of colour 0.
            run = flags & 0x3F;
            if (flags & 0x40) {
                run = run << 8 | take();
            }
            color = (flags & 0x80) ? take() : 0;
            if (color < 0) {
                return "data ends in a run code";
            }
        }
        x += run;
        if (x > width) {
            return "line " + std::to_string(y) + " is too long";
        }
        pixels.insert(pixels.end(), size_t(run), uint8_t(color));
    }
    if (i != rle.size()) {
        return std::to_string(rle.size() - i) + " bytes after the last line";
    }
    return {};
}

std::vector<std::string> OverlayFrames(const std::string& sup, int width, int height, int rate,
                                       int seconds) {
    korvane::test::TempDir dir;
    const std::string raw = dir.file("frames.gray");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // -copyts: FFmpeg would otherwise move the .sup to start at zero, its first segment's DTS.
    if (!korvane::test::Ffmpeg({"-copyts", "-f", "lavfi", "-i",
                                "color=c=0x404040:s=" + size + ":r=" + std::to_string(rate) +
                                    ":d=" + std::to_string(seconds),
                                "-f", "sup", "-i", sup, "-filter_complex",
                                "[0:v][1:s]overlay=eof_action=pass,format=gray", "-f", "rawvideo",
                                raw})) {
        return {};
    }
    const std::string bytes = korvane::test::ReadFile(raw);
    const size_t frameSize = size_t(width) * size_t(height);
    std::vector<std::string> frames;
    // Gray rawvideo has one byte per pixel and no padding, so frames lie back to back. An
    // incomplete frame at the end is dropped.
    for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize) {
        frames.push_back(bytes.substr(at, frameSize));
    }
    return frames;
}

Box InkBox(const std::string& frame, int width, int height) {
    // Starts inside out, so the first differing pixel sets all four sides, and right stays -1 when
    // there is none.
    Box box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A little tolerance for the scaler's rounding of the flat background.
            if (std::abs(
                    int(static_cast<unsigned char>(frame[size_t(y) * size_t(width) + size_t(x)])) -
                    int(kBackground)) > 2) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    if (box.right < 0) {
        // The default box has a width() of 0, while the inside-out one would give a negative
        // width.
        return Box{};
    }
    return box;
}

}  // namespace pgs_test
