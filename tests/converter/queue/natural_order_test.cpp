/*
 * Sorts file names with NaturalLess and compares them with a written-out order in which digit runs
 * count as numbers and capitals do not come first as a group.
 */
#include "converter/queue/natural_order.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(NaturalOrder, SortsNamesAsPeopleReadThem) {
    // The 20 digits after x exceed a 64-bit integer, so digit runs must also compare correctly
    // beyond that range. Film 2.mkv and film 02.mkv have the same number and still need a fixed
    // order, because std::sort promises none between ties.
    std::vector<std::string> names = {
        "film 10.mkv", "Film 2.mkv", "film 1.mkv",  "film 02.mkv", "film.mkv",
        "b.ts",        "A.ts",       "rec.0010.ts", "rec.0009.ts", "x99999999999999999999.mkv",
        "x100.mkv"};
    std::sort(names.begin(), names.end(), NaturalLess);
    const std::vector<std::string> expected = {"A.ts",
                                               "b.ts",
                                               "film 1.mkv",
                                               "Film 2.mkv",
                                               "film 02.mkv",
                                               "film 10.mkv",
                                               "film.mkv",
                                               "rec.0009.ts",
                                               "rec.0010.ts",
                                               "x100.mkv",
                                               "x99999999999999999999.mkv"};
    EXPECT_EQ(names, expected);
    // A strict order: nothing is less than itself, and names differing in case only still order.
    EXPECT_FALSE(NaturalLess("a1", "a1"));
    // Exactly one of the two calls is true; which one is left open.
    EXPECT_NE(NaturalLess("A", "a"), NaturalLess("a", "A"));
}

}  // namespace
}  // namespace korvane
