#pragma once

// PGS segments and display sets (the HDMV Presentation Graphics stream of the Blu-ray format):
//   PCS 0x16 presentation composition, WDS 0x17 window definition, PDS 0x14 palette definition,
//   ODS 0x15 object definition, END 0x80 end of display set.
// A display set that shows a subtitle is an epoch start with one window, one palette and one
// object the size of the text; the one that takes it away is a normal-state composition with no
// object in the same window.
//
// Times follow the decoder model of the format: the object buffer fills at 16 Mpixel/s (Rd) and
// the graphics plane is drawn at 32 Mpixel/s (Rc). A set's decoding starts at the PCS's DTS, early
// enough to clear the plane (epoch start), decode the object and draw the window by its PTS.

#include <cstdint>
#include <vector>

#include "palette_quantizer.h"

namespace tsmuxer {

enum PgsSegmentType : uint8_t {
    kPaletteSegment = 0x14,
    kObjectSegment = 0x15,
    kCompositionSegment = 0x16,
    kWindowSegment = 0x17,
    kEndSegment = 0x80,
};

// A segment's payload is at most this long (its length field has 16 bits).
constexpr size_t kMaxSegmentPayload = 0xFFFF;

struct PgsSegment {
    uint8_t type = kEndSegment;
    int64_t pts = 0;  // 90 kHz
    int64_t dts = 0;
    std::vector<uint8_t> payload;
};

struct DisplaySet {
    std::vector<PgsSegment> segments;
    bool epochStart = false;
    int64_t pts() const { return segments.empty() ? 0 : segments.front().pts; }
    int64_t dts() const { return segments.empty() ? 0 : segments.front().dts; }
};

struct PgsWindow {
    int x = 0, y = 0, width = 0, height = 0;
};

struct PgsVideo {
    int width = 1920, height = 1080;
    uint8_t frameRateCode = 1;  // 1 23.976, 2 24, 3 25, 4 29.97, 6 50, 7 59.94
};

uint8_t PgsFrameRateCode(int fpsNum, int fpsDen);

// Time from the start of decoding to the display of a subtitle set, in 90 kHz units.
int64_t ShowDecodeDuration(const PgsVideo& video, const PgsWindow& window);
// The same for the set that empties the window.
int64_t ClearDecodeDuration(const PgsWindow& window);

// The set that shows `object` in `window` (object and window share place and size) at `pts`.
DisplaySet BuildShowSet(const PgsVideo& video, uint16_t compositionNumber, int64_t pts,
                        const PgsWindow& window, const IndexedBitmap& object);
// The set that empties `window` at `pts`.
DisplaySet BuildClearSet(const PgsVideo& video, uint16_t compositionNumber, int64_t pts,
                         const PgsWindow& window);

// type, 16-bit length, payload: a segment as a PES packet carries it.
std::vector<uint8_t> SegmentBytes(const PgsSegment& segment);

}  // namespace tsmuxer
