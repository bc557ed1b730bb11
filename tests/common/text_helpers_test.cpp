/*
 * Pins small text helpers with tables of inputs and expected results: picking a field out of a
 * delimited text, printing a byte count with its unit, reading a whole number and recognising
 * UTF-8. The helpers are called independently and share no state, so a row can be added without
 * regard to the others.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(GetDelimitedField, Table) {
    struct Case {
        // Fields count from 1; 0 gives an empty text.
        int n;
        std::string text, delimiter, expected;
    };
    // Text that starts with the delimiter has an empty field 1, so the quoted words are fields 2
    // and 4, with the space between them as field 3. In "key : value" the delimiter is found at
    // index 3 and the next field starts at index 4, which leaves ": value".
    const Case cases[] = {
        {1, "a|b|c", "|", "a"},
        {2, "a|b|c", "|", "b"},
        {3, "a|b|c", "|", "c"},
        {4, "a|b|c", "|", "a"},  // beyond the last field: field 1
        {0, "a|b|c", "|", ""},
        {1, "", "|", ""},
        {1, "a|b", "", ""},
        {2, "fooXbarxbaz", "x", "bar"},  // the delimiter matches either case
        {3, "fooXbarxbaz", "x", "baz"},
        {2, "a||c", "|", ""},
        {3, "a||c", "|", "c"},
        {1, "no delimiter", "|", "no delimiter"},
        {2, "\"in quotes\" \"out\"", "\"", "in quotes"},
        {4, "\"in quotes\" \"out\"", "\"", "out"},
        {2, "key : value", " : ",
         ": value"},  // the search steps one character on, whatever the length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDelimitedField(c.n, c.text, c.delimiter), c.expected)
            << c.n << " of " << c.text;
    }
}

TEST(FormatSize, Table) {
    struct Case {
        double bytes;
        std::string expected;
    };
    // The unit is chosen before rounding to two decimals: 1048575 is below 1 MB, so it is 1023.999
    // KB and prints as 1024KB. Below 1024 bytes the result is 0KB, even for 1023. Trailing zeros
    // are dropped, so 1.50 prints as 1.5.
    const Case cases[] = {
        {0, "0KB"},
        {1023, "0KB"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1048575, "1024KB"},  // 1023.999 rounds up within its own unit
        {1048576, "1MB"},
        {1610612736, "1.5GB"},
        {1073741824, "1GB"},
        {1024 * 1.125, "1.12KB"},  // a half goes to the even neighbour
        {1024 * 1.375, "1.38KB"},
        {1073741824.0 * 4.7, "4.7GB"},
        {1073741824.0 * 1000, "1000GB"},
        {1234567, "1.18MB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes), c.expected) << c.bytes;
    }
}

TEST(NumberOf, RoundsDownTowardsMinusInfinity) {
    EXPECT_EQ(NumberOf(2.9), 2);
    EXPECT_EQ(NumberOf(-2.5), -3);
    // Text is read up to the end of its leading number, after any spaces, and then rounded down
    // like a double; text without a number gives 0.
    EXPECT_EQ(NumberOf(std::string_view("  23.976 fps")), 23);
    EXPECT_EQ(NumberOf(std::string_view("-1.5")), -2);
    EXPECT_EQ(NumberOf(std::string_view("abc")), 0);
    EXPECT_EQ(NumberOf(std::string_view("")), 0);
    EXPECT_EQ(NumberOf(std::string_view("4194303")), 4194303);
}

TEST(IsUtf8, TellsUtf8FromOtherBytes) {
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain.mkv", true},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac", true},
        {"caf\xe9", false},           // Latin-1
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xe6\x97", false},          // cut short
        {"\xff", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

}  // namespace
}  // namespace korvane
