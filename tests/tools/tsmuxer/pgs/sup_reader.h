#pragma once

// Reading .sup files back in the tests, independently of the encoder: the segment framing, the
// run-length code, and pictures of the stream drawn by FFmpeg's PGS decoder.

#include <cstdint>
#include <string>
#include <vector>

namespace pgs_test {

struct SupSegment {
    uint8_t type = 0;
    uint32_t pts = 0, dts = 0;
    std::vector<uint8_t> payload;
};

// The segments of a .sup file; `error` says where the framing breaks (then the list is short).
std::vector<SupSegment> ReadSup(const std::string& bytes, std::string& error);

// Decodes PGS run-length data into width * height indices; "" or what is wrong with it.
std::string DecodeRle(const std::vector<uint8_t>& rle, int width, int height,
                      std::vector<uint8_t>& pixels);

// The stream overlaid by FFmpeg on a grey picture of the given size, sampled `rate` times a
// second for `seconds`: one 8-bit luma plane per sample (empty when FFmpeg failed). FFmpeg's
// overlay shows a subtitle change one sample late.
std::vector<std::string> OverlayFrames(const std::string& sup, int width, int height, int rate,
                                       int seconds);
constexpr uint8_t kBackground = 0x40;  // the luma of the grey picture

// The rectangle of pixels that differ from the background; empty when none do.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
};
Box InkBox(const std::string& frame, int width, int height);

}  // namespace pgs_test
