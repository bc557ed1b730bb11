/*
 * Checks how a recording's file name splits into stem, number and extension, and how the files
 * beside it are gathered into a set. The parsing test works on path strings alone. The set test
 * writes each arrangement into a fresh temporary folder, asks for the set of one given file and
 * compares three results: the segments to join, the first missing name and the files past the gap.
 * Its rows hold bare names, which become full paths just before use.
 */
#include "common/segment_set.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvane {
namespace {

using test::TempDir;
using test::WriteFile;
using Names = std::vector<std::string>;

TEST(ParseSegmentName, ReadsStemNumberAndTheExtensionsOwnSpelling) {
    const auto upper = ParseSegmentName("/rec/REC.0012.TS");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->stem, "/rec/REC");
    EXPECT_EQ(upper->number, 12);
    EXPECT_EQ(upper->extension, ".TS");
    const auto rolled = ParseSegmentName("a.b.10000.ts");
    ASSERT_TRUE(rolled);
    EXPECT_EQ(rolled->stem, "a.b");
    EXPECT_EQ(rolled->number, 10000);
    // The number needs four digits, and a fifth is accepted without a leading zero: 10000 passes
    // above, 012 and 00012 do not. A number in a folder's name does not count, as in /a.0001/x.ts.
    for (const char* path : {"film.ts", "rec.012.ts", "rec.00012.ts", "rec.0x12.ts", "rec.0012.mkv",
                             "rec.0012.tsx", "/a.0001/x.ts", ".ts"}) {
        EXPECT_FALSE(ParseSegmentName(path)) << path;
    }
}

// Every arrangement a receiver, a stick or a user leaves: the set a given file belongs to is
// found from the lowest number whatever file is given and whatever the case, and ends at the
// first missing number.
TEST(FindSegmentSet, RunsFromTheLowestNumberToTheFirstGap) {
    struct Case {
        const char* what;
        Names files;  // on disk, each non-empty unless named in empty
        Names empty;
        std::string given;
        Names segments;
        // Empty when the run has no gap, even if it starts above 0000.
        std::string firstMissing;
        // Files of the same set that lie past the first missing number; they are reported but not
        // joined.
        Names beyondGap;
    };
    // The extension may change case within a set, but the stem may not: REC.0001.TS does not
    // continue rec.0000.ts. A name without a number is a set of one, even with film.0001.ts beside
    // film.ts. In the 2024 row the run stops at 0001, so 0002 is reported missing and 2024 lands
    // past the gap.
    const Case cases[] = {
        {"lower case from 0000",
         {"rec.0000.ts", "rec.0001.ts", "rec.0002.ts"},
         {},
         "rec.0001.ts",
         {"rec.0000.ts", "rec.0001.ts", "rec.0002.ts"},
         "",
         {}},
        {"upper case from 0000",
         {"REC.0000.TS", "REC.0001.TS", "REC.0002.TS"},
         {},
         "REC.0001.TS",
         {"REC.0000.TS", "REC.0001.TS", "REC.0002.TS"},
         "",
         {}},
        {"mixed extension case",
         {"REC.0000.TS", "REC.0001.ts"},
         {},
         "REC.0001.ts",
         {"REC.0000.TS", "REC.0001.ts"},
         "",
         {}},
        {"a set starting at 0005",
         {"rec.0005.ts", "rec.0006.ts", "rec.0007.ts"},
         {},
         "rec.0007.ts",
         {"rec.0005.ts", "rec.0006.ts", "rec.0007.ts"},
         "",
         {}},
        {"a gap, the segment after it given",
         {"rec.0000.ts", "rec.0001.ts", "rec.0003.ts"},
         {},
         "rec.0003.ts",
         {"rec.0000.ts", "rec.0001.ts"},
         "rec.0002.ts",
         {"rec.0003.ts"}},
        {"a gap in upper case",
         {"REC.0000.TS", "REC.0002.TS", "REC.0003.TS"},
         {},
         "REC.0000.TS",
         {"REC.0000.TS"},
         "REC.0001.TS",
         {"REC.0002.TS", "REC.0003.TS"}},
        {"an empty segment is a gap",
         {"rec.0000.ts", "rec.0001.ts", "rec.0002.ts"},
         {"rec.0001.ts"},
         "rec.0002.ts",
         {"rec.0000.ts"},
         "rec.0001.ts",
         {"rec.0002.ts"}},
        {"a year-numbered recording beside the set",
         {"rec.0000.ts", "rec.0001.ts", "rec.2024.ts"},
         {},
         "rec.0000.ts",
         {"rec.0000.ts", "rec.0001.ts"},
         "rec.0002.ts",
         {"rec.2024.ts"}},
        {"another stem is another set",
         {"rec.0000.ts", "REC.0001.TS", "rec2.0001.ts"},
         {},
         "rec.0000.ts",
         {"rec.0000.ts"},
         "",
         {}},
        {"no number", {"film.ts", "film.0001.ts"}, {}, "film.ts", {"film.ts"}, "", {}},
        {"the numbers roll over",
         {"rec.9999.ts", "rec.10000.ts"},
         {},
         "rec.10000.ts",
         {"rec.9999.ts", "rec.10000.ts"},
         "",
         {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.files) {
            // A file named in the row's empty list is created with no bytes, so it exists on disk
            // yet has to count as missing.
            bool empty = false;
            for (const std::string& e : c.empty) {
                empty = empty || e == name;
            }
            WriteFile(dir.file(name), empty ? "" : "x");
        }
        const auto paths = [&](const Names& names) {
            Names out;
            for (const std::string& name : names) {
                out.push_back(dir.file(name));
            }
            return out;
        };
        // The given file need not be in the result's segments: with 0000, 0001 and 0003 on disk
        // and 0003 given, the run is 0000 to 0001 and 0003 itself comes back in beyondGap.
        const SegmentSet set = FindSegmentSet(dir.file(c.given));
        EXPECT_EQ(set.segments, paths(c.segments)) << c.what;
        // No gap is expected as an empty string, so an empty name must not be turned into a path
        // in the folder.
        EXPECT_EQ(set.firstMissing, c.firstMissing.empty() ? "" : dir.file(c.firstMissing))
            << c.what;
        EXPECT_EQ(set.beyondGap, paths(c.beyondGap)) << c.what;
    }
}

}  // namespace
}  // namespace korvane
