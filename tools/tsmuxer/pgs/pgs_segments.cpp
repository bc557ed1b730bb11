/*
 * Builds the display sets that show and remove one subtitle, with the decoder times for each
 * segment, and serialises segments to bytes. BuildShowSet works backwards from the wanted PTS to
 * the start of decoding, then emits composition, window, palette, object pieces and end in that
 * order. BuildClearSet emits a short set without palette or object. Both share Composition and
 * Window, so the object, window and palette ids are 0 throughout and the references between
 * segments match.
 */
#include "pgs_segments.h"

#include <algorithm>

#include "pgs_rle.h"

namespace tsmuxer {

namespace {

// Big-endian; bits above the low 16 are dropped, so callers must keep the value in range.
void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void Put24(std::vector<uint8_t>& out, size_t value) {
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// 90 kHz ticks to move `pixels` at `megapixels` per second, rounded up.
int64_t Ticks(int64_t pixels, int64_t megapixels) {
    // Adding the divisor less one makes the integer division round up, so a single pixel still
    // costs one tick. A 1920x1080 plane at 32 Mpixel/s takes exactly 5832 ticks.
    return (pixels * 90000 + megapixels * 1000000 - 1) / (megapixels * 1000000);
}

constexpr int64_t kDecodeRate = 16;       // Rd, Mpixel/s into the object buffer
constexpr int64_t kCompositionRate = 32;  // Rc, Mpixel/s onto the graphics plane

// With a null `object` the payload ends after the count byte, 11 bytes in all; with one, 8 more
// bytes place it on the plane, 19 in all.
PgsSegment Composition(const PgsVideo& video, uint16_t number, bool epochStart,
                       const PgsWindow* object) {
    PgsSegment pcs;
    pcs.type = kCompositionSegment;
    auto& p = pcs.payload;
    Put16(p, video.width);
    Put16(p, video.height);
    // The rate code sits in the upper four bits: code 1 is written as 0x10.
    p.push_back(uint8_t(video.frameRateCode << 4));
    Put16(p, number);
    p.push_back(epochStart ? 0x80 : 0x00);  // composition_state: epoch start / normal
    p.push_back(0x00);                      // palette_update_flag
    p.push_back(0x00);                      // palette_id
    p.push_back(object ? 1 : 0);            // number_of_composition_objects
    if (object) {
        Put16(p, 0);     // object_id_ref
        p.push_back(0);  // window_id_ref
        p.push_back(0);  // not cropped, not forced
        Put16(p, object->x);
        Put16(p, object->y);
    }
    return pcs;
}

PgsSegment Window(const PgsWindow& window) {
    PgsSegment wds;
    wds.type = kWindowSegment;
    // The id must stay equal to the window_id_ref that Composition writes.
    wds.payload = {1, 0};  // one window, id 0
    Put16(wds.payload, window.x);
    Put16(wds.payload, window.y);
    Put16(wds.payload, window.width);
    Put16(wds.payload, window.height);
    return wds;
}

}  // namespace

uint8_t PgsFrameRateCode(int fpsNum, int fpsDen) {
    const double fps = double(fpsNum) / double(fpsDen);
    struct Rate {
        double fps;
        uint8_t code;
    };
    static const Rate kRates[] = {{24000.0 / 1001, 1}, {24, 2}, {25, 3},
                                  {30000.0 / 1001, 4}, {50, 6}, {60000.0 / 1001, 7}};
    for (const auto& rate : kRates) {
        // The tolerance accepts rounded rates such as 23976/1000, yet is smaller than the gap of
        // 0.024 between 23.976 and 24.
        if (std::abs(fps - rate.fps) < 0.01) {
            return rate.code;
        }
    }
    return 1;
}

// Sum of clearing the plane, decoding the object and drawing it, each rounded up on its own. For a
// 1920x1080 video and an 800x100 window that is 5832 + 450 + 225 = 6507 ticks, about 72 ms.
int64_t ShowDecodeDuration(const PgsVideo& video, const PgsWindow& window) {
    const int64_t object = int64_t(window.width) * window.height;
    return Ticks(int64_t(video.width) * video.height, kCompositionRate) +
           Ticks(object, kDecodeRate) + Ticks(object, kCompositionRate);
}

// A normal-state set does not clear the whole plane, so just the window's area counts: 225 ticks
// for 800x100.
int64_t ClearDecodeDuration(const PgsWindow& window) {
    return Ticks(int64_t(window.width) * window.height, kCompositionRate);
}

DisplaySet BuildShowSet(const PgsVideo& video, uint16_t compositionNumber, int64_t pts,
                        const PgsWindow& window, const IndexedBitmap& object) {
    const int64_t area = int64_t(window.width) * window.height;
    // These steps must add up to ShowDecodeDuration. With pts 90000, a 1920x1080 video and an
    // 800x100 window, start is 83493, planeCleared 89325 and decoded 89775, which leaves 225 ticks
    // to draw the window.
    const int64_t start = pts - ShowDecodeDuration(video, window);
    const int64_t planeCleared =
        start + Ticks(int64_t(video.width) * video.height, kCompositionRate);
    const int64_t decoded = planeCleared + Ticks(area, kDecodeRate);

    DisplaySet set;
    set.epochStart = true;
    PgsSegment pcs = Composition(video, compositionNumber, true, &window);
    pcs.pts = pts;
    pcs.dts = start;
    set.segments.push_back(std::move(pcs));

    PgsSegment wds = Window(window);
    wds.dts = start;
    // The latest moment at which drawing can begin and still finish by `pts`; it equals `decoded`.
    wds.pts = pts - Ticks(area, kCompositionRate);
    set.segments.push_back(std::move(wds));

    PgsSegment pds;
    pds.type = kPaletteSegment;
    pds.pts = pds.dts = start;
    pds.payload = {0, 0};  // palette_id, palette_version_number
    // An entry's position is the id that the object's pixels refer to. The id has one byte, so the
    // palette can have at most 256 entries.
    for (size_t i = 0; i < object.palette.size(); ++i) {
        const PaletteEntry& e = object.palette[i];
        pds.payload.insert(pds.payload.end(), {uint8_t(i), e.y, e.cr, e.cb, e.alpha});
    }
    set.segments.push_back(std::move(pds));

    // The object, cut into segments: the first carries the whole length and the size.
    const std::vector<uint8_t> rle = EncodePgsRle(object.pixels, object.width, object.height);
    size_t done = 0;
    bool first = true;
    // `first` makes the loop run at least once, so even empty run-length data yields an object
    // segment.
    while (first || done < rle.size()) {
        PgsSegment ods;
        ods.type = kObjectSegment;
        ods.dts = planeCleared;
        ods.pts = decoded;
        auto& p = ods.payload;
        Put16(p, 0);     // object_id
        p.push_back(0);  // object_version_number
        // 11 bytes are id 2, version 1, flags 1, length 3, width 2 and height 2; later pieces have
        // just the first 4. With 70000 bytes of data the first piece takes 65535 - 11 = 65524 and
        // the second the remaining 4476.
        const size_t header = first ? 11 : 4;
        const size_t take = std::min(rle.size() - done, kMaxSegmentPayload - header);
        const bool last = done + take == rle.size();
        // 0x80 marks the first piece and 0x40 the last; an object that fits in one segment carries
        // both, 0xC0.
        p.push_back(uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0)));
        if (first) {
            // The length also counts the four bytes of width and height that follow it.
            Put24(p, rle.size() + 4);
            Put16(p, object.width);
            Put16(p, object.height);
        }
        p.insert(p.end(), rle.begin() + long(done), rle.begin() + long(done + take));
        done += take;
        first = false;
        set.segments.push_back(std::move(ods));
    }

    PgsSegment end;
    end.type = kEndSegment;
    end.pts = end.dts = decoded;
    set.segments.push_back(std::move(end));
    return set;
}

// `window` must be the one given to BuildShowSet, because the area redrawn without an object is
// what disappears.
DisplaySet BuildClearSet(const PgsVideo& video, uint16_t compositionNumber, int64_t pts,
                         const PgsWindow& window) {
    const int64_t start = pts - ClearDecodeDuration(window);
    DisplaySet set;
    PgsSegment pcs = Composition(video, compositionNumber, false, nullptr);
    pcs.pts = pts;
    pcs.dts = start;
    set.segments.push_back(std::move(pcs));
    PgsSegment wds = Window(window);
    wds.pts = wds.dts = start;
    set.segments.push_back(std::move(wds));
    PgsSegment end;
    end.type = kEndSegment;
    end.pts = end.dts = start;
    set.segments.push_back(std::move(end));
    return set;
}

std::vector<uint8_t> SegmentBytes(const PgsSegment& segment) {
    std::vector<uint8_t> out;
    out.reserve(segment.payload.size() + 3);
    out.push_back(segment.type);
    // The payload must not exceed kMaxSegmentPayload, or the length written would lose its upper
    // bits.
    Put16(out, int(segment.payload.size()));
    out.insert(out.end(), segment.payload.begin(), segment.payload.end());
    return out;
}

}  // namespace tsmuxer
