/*
 * Replays a .sup stream segment by segment, as a decoder would meet it, and gathers broken rules
 * as text instead of stopping at the first. A composition (0x16) opens a display set, windows
 * (0x17), palettes (0x14) and objects (0x15) fill it, and END (0x80) moves it to the result.
 * Objects are judged against what came before them, so windows and palette entries must precede
 * the objects that use them. Some state lasts for one set, some for an epoch and some for the
 * whole stream, and each kind is reset at a different point.
 */
#include "pgs_check.h"

#include <map>
#include <set>

namespace pgs_test {

namespace {

// Reads a big-endian number, so 0x07 0x80 gives 1920. Past the end it gives -1, which matches no
// real size or id and so ends up as a fault instead of a bad read.
int U16(const std::vector<uint8_t>& p, size_t at) {
    return at + 1 < p.size() ? p[at] << 8 | p[at + 1] : -1;
}

}  // namespace

// Faults carry the index of their segment. Most do not end the walk, but a segment whose length is
// wrong is left early, because its fields cannot be located.
SupCheck CheckSup(const std::string& bytes, int videoWidth, int videoHeight) {
    SupCheck check;
    std::string error;
    const std::vector<SupSegment> segments = ReadSup(bytes, error);
    auto fault = [&](const std::string& text) { check.faults.push_back(text); };
    if (!error.empty()) {
        fault(error);
    }

    CheckedSet current;
    bool open = false;
    std::map<int, std::pair<int, int>> placement;  // object id -> x, y from the PCS
    struct Rect {
        int x, y, w, h;
    };
    // Replaced only by the next window segment, not by a new composition, so later sets may rely
    // on windows defined earlier.
    std::vector<Rect> windows;
    std::set<int> palettesInEpoch;
    int objectsInEpoch = 0;
    int64_t objectBytesInEpoch = 0, codedBytesInEpoch = 0;
    // Starts below zero so that a first composition numbered 0 counts as rising. The same holds
    // for the time below.
    int lastComposition = -1;
    int64_t lastPcsPts = -1;
    std::vector<uint8_t> fragments;
    int fragmentWidth = 0, fragmentHeight = 0, fragmentId = 0;
    size_t expectedLength = 0;
    // Emptied at each composition, so a set with visible pixels must bring its own palette
    // entries, even within an epoch.
    std::set<int> paletteIndices;

    for (size_t i = 0; i < segments.size(); ++i) {
        const SupSegment& s = segments[i];
        const std::string where = "segment " + std::to_string(i) + ": ";
        check.largestSegment = std::max(check.largestSegment, s.payload.size());
        if (s.dts > s.pts) {
            fault(where + "DTS after PTS");
        }
        const auto& p = s.payload;
        if (s.type == 0x16) {
            if (open) {
                fault(where + "PCS inside a display set");
            }
            open = true;
            // Starting afresh also drops a set that never reached its END; it does not appear in
            // the result.
            current = CheckedSet{};
            current.pts = s.pts;
            placement.clear();
            paletteIndices.clear();
            if (p.size() < 11) {
                fault(where + "short PCS");
                continue;
            }
            if (U16(p, 0) != videoWidth || U16(p, 2) != videoHeight) {
                fault(where + "PCS video size differs");
            }
            const int number = U16(p, 5);
            if (number <= lastComposition) {
                fault(where + "composition number does not rise");
            }
            lastComposition = number;
            current.epochStart = (p[7] & 0xC0) == 0x80;
            // The decoder's buffers are emptied only when an epoch starts, so these totals add up
            // over all sets until then.
            if (current.epochStart) {
                palettesInEpoch.clear();
                objectsInEpoch = 0;
                objectBytesInEpoch = codedBytesInEpoch = 0;
            }
            const int objects = p[10];
            if (objects > 2) {
                fault(where + std::to_string(objects) + " objects in one composition");
            }
            // The header takes 11 bytes and each object 8, so one object makes 19 bytes and two
            // make 27. Anything longer, such as an object with a cropping rectangle, is a fault.
            if (p.size() != size_t(11 + 8 * objects)) {
                fault(where + "PCS length does not match its objects");
                continue;
            }
            for (int k = 0; k < objects; ++k) {
                placement[U16(p, size_t(11 + 8 * k))] = {U16(p, size_t(15 + 8 * k)),
                                                         U16(p, size_t(17 + 8 * k))};
            }
            // Decoding may start at the very tick the previous set is shown, but display times
            // must strictly rise.
            if (int64_t(s.dts) < lastPcsPts) {
                fault(where + "decoding starts before the previous set is shown");
            }
            if (int64_t(s.pts) <= lastPcsPts) {
                fault(where + "display sets out of order");
            }
            // Times count at 90 kHz, so 90000 ticks are one second.
            if (s.pts - s.dts >= 90000) {
                fault(where + "decoding starts a second or more before display");
            }
            lastPcsPts = s.pts;
            continue;
        }
        if (!open) {
            fault(where + "segment outside a display set");
            continue;
        }
        if (s.type == 0x17) {
            windows.clear();
            current.windows = p.empty() ? 0 : p[0];
            if (current.windows > 2) {
                fault(where + std::to_string(current.windows) + " windows");
            }
            // One byte of count, then nine for each window: an id byte followed by x, y, width and
            // height at two bytes each.
            if (p.size() != size_t(1 + 9 * current.windows)) {
                fault(where + "WDS length does not match its windows");
                continue;
            }
            for (int k = 0; k < current.windows; ++k) {
                const Rect r{U16(p, size_t(2 + 9 * k)), U16(p, size_t(4 + 9 * k)),
                             U16(p, size_t(6 + 9 * k)), U16(p, size_t(8 + 9 * k))};
                if (r.x + r.w > videoWidth || r.y + r.h > videoHeight || r.w <= 0 || r.h <= 0) {
                    fault(where + "window outside the video");
                }
                windows.push_back(r);
            }
        } else if (s.type == 0x14) {
            // The size is tested first because the subtraction is unsigned and would wrap on a
            // shorter payload.
            if (p.size() < 2 || (p.size() - 2) % 5 != 0) {
                fault(where + "PDS length is not 2 + 5n");
                continue;
            }
            // A set of ids, so sending the same palette again in an epoch does not count twice.
            palettesInEpoch.insert(p[0]);
            current.paletteEntries = int((p.size() - 2) / 5);
            if (current.paletteEntries > 256) {
                fault(where + "more than 256 palette entries");
            }
            for (size_t at = 2; at < p.size(); at += 5) {
                // The indices cover the whole display set, so an index repeated in a second
                // palette segment is also caught.
                if (!paletteIndices.insert(p[at]).second) {
                    fault(where + "palette index given twice");
                }
                if (p[at + 1] < 16 || p[at + 1] > 235) {
                    fault(where + "palette Y outside the limited range");
                }
            }
        } else if (s.type == 0x15) {
            ++check.objectSegments;
            if (p.size() < 4) {
                fault(where + "short ODS");
                continue;
            }
            // An object sent in one piece has both bits set; a longer one has the first bit on its
            // opening fragment and the last bit on its closing one.
            const bool first = p[3] & 0x80, last = p[3] & 0x40;
            size_t dataAt = 4;
            if (first) {
                if (!fragments.empty()) {
                    fault(where + "new object before the last one ended");
                }
                fragments.clear();
                fragmentId = U16(p, 0);
                expectedLength = size_t(p[4]) << 16 | size_t(p[5]) << 8 | p[6];
                fragmentWidth = U16(p, 7);
                fragmentHeight = U16(p, 9);
                // Only the opening fragment carries the length, width and height, so its picture
                // data starts at byte 11 instead of 4.
                dataAt = 11;
            } else if (U16(p, 0) != fragmentId) {
                fault(where + "fragment of another object");
            }
            fragments.insert(fragments.end(), p.begin() + long(dataAt), p.end());
            if (!last) {
                continue;
            }
            // The length field also counts the four bytes of width and height: 1000 bytes of
            // run-length data need a field of 1004.
            if (fragments.size() + 4 != expectedLength) {
                fault(where + "object data length field does not match its fragments");
            }
            ShownObject object;
            object.width = fragmentWidth;
            object.height = fragmentHeight;
            if (object.width < 8 || object.height < 8 || object.width > 4096 ||
                object.height > 4096) {
                fault(where + "object of " + std::to_string(object.width) + "x" +
                      std::to_string(object.height));
            }
            const std::string rle =
                DecodeRle(fragments, object.width, object.height, object.pixels);
            if (!rle.empty()) {
                fault(where + "run-length data: " + rle);
            }
            for (const uint8_t index : object.pixels) {
                // Index 0 may be used without a palette entry. One fault per object is enough,
                // hence the break.
                if (index != 0 && !paletteIndices.count(index)) {
                    fault(where + "pixel colour " + std::to_string(index) + " not in the palette");
                    break;
                }
            }
            const auto place = placement.find(fragmentId);
            if (place == placement.end()) {
                fault(where + "object not placed by the composition");
            } else {
                object.x = place->second.first;
                object.y = place->second.second;
                bool inWindow = false;
                for (const Rect& r : windows) {
                    // Any window may hold the object, since the window id in the composition is
                    // not kept. Touching the window's edge is still inside.
                    inWindow |= object.x >= r.x && object.y >= r.y &&
                                object.x + object.width <= r.x + r.w &&
                                object.y + object.height <= r.y + r.h;
                }
                if (!inWindow) {
                    fault(where + "object outside its window");
                }
            }
            // The decoder needs at least w*h / 16 Mpixel/s between the start of decoding and
            // the display.
            const int64_t decodeTicks = (int64_t(object.width) * object.height * 9 + 1599) / 1600;
            // At 90 kHz, w * h / 16000000 seconds is w * h * 9 / 1600 ticks, rounded up above. A
            // full 1920x1080 object needs 11664 ticks, about 130 ms, counted from the DTS of its
            // last fragment.
            if (int64_t(current.pts) - int64_t(s.dts) < decodeTicks) {
                fault(where + "too little time to decode the object");
            }
            ++objectsInEpoch;
            // A decoded pixel takes one byte. Two full 1920x1080 objects (4147200 bytes) fit the 4
            // MiB limit checked at END, a third does not.
            objectBytesInEpoch += int64_t(object.width) * object.height;
            codedBytesInEpoch += int64_t(fragments.size());
            current.objects.push_back(std::move(object));
            // An empty buffer is the sign that no object is unfinished; the next opening fragment
            // and END both test it.
            fragments.clear();
        } else if (s.type == 0x80) {
            if (!p.empty()) {
                fault(where + "END with a payload");
            }
            if (!fragments.empty()) {
                fault(where + "object without its last fragment");
                fragments.clear();
            }
            if (palettesInEpoch.size() > 8 || objectsInEpoch > 64) {
                fault(where + "too many palettes or objects in the epoch");
            }
            if (objectBytesInEpoch > (4 << 20)) {
                fault(where + "objects overflow the 4 MiB object buffer");
            }
            if (codedBytesInEpoch > (1 << 20)) {
                fault(where + "more than 1 MiB of coded data in the epoch");
            }
            // A clearing set places nothing and defines nothing, so it passes with zero on both
            // sides.
            if (current.objects.size() != placement.size()) {
                fault(where + "composition places objects the set does not define");
            }
            check.sets.push_back(std::move(current));
            open = false;
        } else {
            fault(where + "unknown segment type " + std::to_string(s.type));
        }
    }
    // Such a set was never moved to the result, so the number of sets is one short as well.
    if (open) {
        fault("the last display set has no END");
    }
    return check;
}

}  // namespace pgs_test
