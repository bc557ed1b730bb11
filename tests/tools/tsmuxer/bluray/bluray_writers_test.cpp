// The pieces of the disc-tree writers whose arithmetic a whole-tree test would only reach by
// chance: EP-map coarse entries at the 17-bit SPN and 19-bit PTS boundaries, picture-size
// classes, chapter lists, and marks placed across play items.

#include <gtest/gtest.h>

#include "bluray/chapter_marks.h"
#include "bluray/ep_map.h"
#include "bluray/tree_stream.h"
#include "mux_description.h"

namespace tsmuxer {
namespace {

// Runs tables of boundary inputs through the tree writers' helpers and compares the results with
// fixed expected values. The EP map is tested as a round trip: WriteEpMap serialises entry points
// into a ByteWriter, Decode rebuilds them from the raw bytes into a DecodedEp, and the test
// compares that with its input. Decode indexes the bytes without bounds checks, so it needs a
// complete map. Table rows stream their name, input or index into the expectation, which tells a
// failing row from its neighbours.
struct DecodedEp {
    size_t coarse = 0;
    std::vector<std::pair<uint64_t, uint64_t>> entries;  // (PTS >> 9, SPN)
};

// Reads the map back the way a player does (coarse high bits plus fine low bits).
DecodedEp Decode(const std::vector<uint8_t>& m) {
    auto u32 = [&](size_t at) {
        return uint32_t(m[at]) << 24 | uint32_t(m[at + 1]) << 16 | uint32_t(m[at + 2]) << 8 |
               m[at + 3];
    };
    // These 48 bits hold the fine count in the lowest 18 and the coarse count in the 16 above, so
    // two coarse and three fine entries read as 2 << 18 | 3.
    const uint64_t packed = uint64_t(m[4]) << 40 | uint64_t(m[5]) << 32 | u32(6);
    DecodedEp out;
    out.coarse = (packed >> 18) & 0xFFFF;
    const size_t fineCount = packed & 0x3FFFF;
    // This address counts from the start of the map, while the one at the head of the block counts
    // from the block itself.
    const size_t block = u32(10);
    const size_t fine = block + u32(block);
    for (size_t c = 0; c < out.coarse; ++c) {
        const uint32_t word = u32(block + 4 + 8 * c);
        // A coarse entry owns the fine entries from its own index up to the index in the next
        // coarse entry; the last one runs to the end of the fine table.
        const size_t end = c + 1 < out.coarse ? u32(block + 12 + 8 * c) >> 14 : fineCount;
        for (size_t f = word >> 14; f < end; ++f) {
            const uint32_t e = u32(fine + 4 * f);
            // PTS bit 19 is stored twice, as bit 0 of the coarse field and bit 10 of the fine
            // field. The coarse copy is masked off so that the fine one decides.
            const uint64_t pts = (uint64_t(word & 0x3FFF & ~1u) << 19 | ((e >> 17) & 0x7FF) << 9);
            // The fine entry has only the low 17 bits of the SPN: 0x20010 comes back as 0x20000
            // from the coarse entry and 0x10 from the fine one.
            const uint64_t spn = (u32(block + 8 + 8 * c) & ~0x1FFFFu) | (e & 0x1FFFF);
            out.entries.push_back({pts >> 9, spn});
        }
    }
    return out;
}

TEST(EpMapTest, CoarseEntriesStartWhereFineFieldsOverflow) {
    struct Case {
        const char* name;
        std::vector<EntryPoint> entries;
        size_t coarse;
    };
    const int64_t bit19 = int64_t(1) << 19;
    // A second coarse entry is due once SPN >> 17 or PTS >> 19 changes. 0x1FFF0 and 0x20010 differ
    // in the first (0 and 1), 520534 and 524288 in the second. The last case reaches 16383, the
    // largest value the 14-bit coarse PTS can hold.
    const Case cases[] = {
        {"one coarse", {{90000, 3, 40}, {90000 + 45045, 900, 950}}, 1},
        {"SPN passes 17 bits", {{90000, 0x1FFF0, 0x1FFF8}, {93754, 0x20010, 0x20020}}, 2},
        {"PTS passes bit 19", {{bit19 - 3754, 10, 20}, {bit19, 30, 40}, {bit19 + 3754, 50, 60}}, 2},
        {"far in the 33-bit clock",
         {{int64_t(1) << 32, 3, 40}, {(int64_t(1) << 33) - 3754, 90, 99}},
         2},
    };
    for (const auto& c : cases) {
        ByteWriter out;
        WriteEpMap(out, 0x1011, c.entries);
        const DecodedEp decoded = Decode(out.data());
        EXPECT_EQ(decoded.coarse, c.coarse) << c.name;
        ASSERT_EQ(decoded.entries.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // The map drops the low 9 bits of a PTS, so both sides are compared in steps of 512
            // ticks: 90000 becomes 175.
            EXPECT_EQ(decoded.entries[i].first, uint64_t(c.entries[i].pts) >> 9) << c.name << i;
            EXPECT_EQ(decoded.entries[i].second, c.entries[i].packet) << c.name << i;
        }
    }
}

// The packet counts sit on either side of the limits: 128 KiB is 131072 bytes or 682.67 packets,
// so 682 is still class 1 and 683 is class 2.
TEST(EpMapTest, PictureSizeClasses) {
    // Class limits 128, 256, 384, 576, 896, 1280 KiB of 192-byte packets.
    const std::pair<uint64_t, uint32_t> cases[] = {{1, 1},    {682, 1},   {683, 2},  {1365, 2},
                                                   {1366, 3}, {3071, 4},  {4778, 5}, {6826, 6},
                                                   {6827, 7}, {100000, 7}};
    for (const auto& [packets, expected] : cases) {
        EXPECT_EQ(EndPositionClass(packets), expected) << packets;
    }
}

// Times come back in 90 kHz ticks, so five minutes are 300 * 90000 = 27000000. One trailing
// semicolon is accepted, but an empty element or one bad time refuses the whole list.
TEST(ChapterListTest, ParsesTimesAndRefusesMalformedLists) {
    const std::pair<const char*, std::optional<std::vector<int64_t>>> cases[] = {
        {"00:00:00.000;00:05:00.000", std::vector<int64_t>{0, 27000000}},
        {"00:00:00.000;01:02:03.5;", std::vector<int64_t>{0, (3723 * 1000 + 500) * 90}},
        {"100:00:00", std::vector<int64_t>{int64_t(360000) * 90000}},
        {"", std::nullopt},
        {";", std::nullopt},
        {"00:60:00.000", std::nullopt},
        {"00:00:00,000", std::nullopt},
        {"00:00:00.0000", std::nullopt},
        {"0:0:0", std::nullopt},
        {"00:00:00.000;;00:01:00.000", std::nullopt},
        {"99999:00:00", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseChapterList(text), expected) << text;
    }
}

// A shift needs a unit and yields 90 kHz ticks: -120 ms is -120 * 90 = -10800. Exactly one day
// still passes. The two 64-bit extremes would overflow if they were scaled to ticks before the
// range check.
TEST(ChapterListTest, ShiftsStayWithinADay) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"-120ms", -10800},
        {"86400s", int64_t(86400) * 90000},
        {"86401s", std::nullopt},
        {"-86400001ms", std::nullopt},
        {"-9223372036854775808ms", std::nullopt},
        {"9223372036854775807s", std::nullopt},
        {"12", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseShift(text), expected) << text;
    }
}

TEST(ChapterMarksTest, MarksLandOnThePlayItemThatShowsThem) {
    const int64_t s = 90000;
    const std::vector<PlayItem> items = {{"00001", 1 * s, 11 * s, false},
                                         {"00002", 11 * s, 21 * s, true},
                                         {"00003", 21 * s, 25 * s, true}};
    // Input times count from the start of the film, results are on the play item's own clock. 15 s
    // is 5 s into the second item, hence 11 + 5 = 16 s. The list comes back sorted, the repeated 5
    // s gives one mark, and 24 s and 30 s vanish because the film is 24 s long.
    const auto marks = PlaceMarks({15 * s, 5 * s, 0, 10 * s, 24 * s, 5 * s, 30 * s}, items);
    const std::vector<std::pair<int, int64_t>> expected = {
        {0, 1 * s}, {0, 6 * s}, {1, 11 * s}, {1, 16 * s}};
    ASSERT_EQ(marks.size(), expected.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].item, expected[i].first) << i;
        EXPECT_EQ(marks[i].time, expected[i].second) << i;
    }
    // A chapter every 10 s of a 25 s film; a list without 0 still starts there.
    EXPECT_EQ(AutoChapterTimes(10 * s, 25 * s), (std::vector<int64_t>{0, 10 * s, 20 * s}));
    EXPECT_EQ(PlaceMarks({20 * s}, items).front().time, 1 * s);
}

TEST(TreeStreamTest, VideoFormatsAndAvchdRates) {
    struct Case {
        int width, height;
        bool interlaced;
        int num, den;
        uint8_t format, rate;
        bool avchd;
    };
    // Cropped pictures keep the class of their width, so 1920x800 counts as 1080p and 1280x544 as
    // 720p. A frame rate without a code gives 0, which also rules out AVCHD.
    const Case cases[] = {
        {1920, 1080, false, 24000, 1001, kVideo1080p, kRate23976, true},
        {1920, 800, false, 24000, 1001, kVideo1080p, kRate23976, true},  // letterboxed film
        {1440, 1080, true, 30000, 1001, kVideo1080i, kRate2997, true},
        {1920, 1080, false, 25, 1, kVideo1080p, kRate25, false},  // 1080p25 is not AVCHD
        {1280, 720, false, 60000, 1001, kVideo720p, kRate5994, true},
        {1280, 544, false, 24, 1, kVideo720p, kRate24, true},
        {720, 576, true, 25, 1, kVideo576i, kRate25, false},
        {320, 240, false, 30, 1, kVideo480p, 0, false},  // 30 fps has no code
    };
    for (const auto& c : cases) {
        const uint8_t format = VideoFormatFor(c.width, c.height, c.interlaced);
        const uint8_t rate = FrameRateCodeFor(c.num, c.den);
        EXPECT_EQ(format, c.format) << c.width << "x" << c.height;
        EXPECT_EQ(rate, c.rate) << c.num << "/" << c.den;
        EXPECT_EQ(IsAvchdVideo(format, rate), c.avchd) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace tsmuxer
