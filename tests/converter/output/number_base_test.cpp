/*
 * Checks conversions between decimal, hexadecimal and binary text, and between raw bytes and their
 * hex text. One table drives the number routines through a function pointer, with an input, an
 * expected result and a name for the failure message in each row.
 */
#include "converter/output/number_base.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Routine = std::string (*)(const std::string&);

struct Case {
    const char* name;
    Routine routine;
    std::string in;
    std::string out;
};

TEST(NumberBase, ConvertsBetweenBases) {
    // Empty input counts as zero and gives "0", so an empty result can only mean failure: a wrong
    // digit or a value above 2147483647, the largest signed 32-bit number. Hex 80000000 is one
    // more than that and fails, while a minus sign is kept, as in -255 to -ff.
    const Case cases[] = {
        {"dec2hex leading zeros", dec2hex, "00000002", "2"},
        {"hex2dec leading zeros", hex2dec, "0000a", "10"},
        {"dec2hex empty", dec2hex, "", "0"},
        {"dec2hex zero", dec2hex, "0000", "0"},
        {"dec2hex lower case", dec2hex, "20833333", "13de435"},
        {"dec2hex largest", dec2hex, "2147483647", "7fffffff"},
        {"dec2hex too large", dec2hex, "2147483648", ""},
        {"dec2hex negative", dec2hex, "-255", "-ff"},
        {"dec2hex not decimal", dec2hex, "12a", ""},
        {"hex2dec", hex2dec, "19cA560", "27043168"},
        {"hex2dec largest", hex2dec, "7fffffff", "2147483647"},
        {"hex2dec too large", hex2dec, "80000000", ""},
        {"hex2dec negative", hex2dec, "-10", "-16"},
        {"hex2dec not hex", hex2dec, "1g", ""},
        {"hex2bin four bits a digit", hex2bin, "a5", "10100101"},
        {"hex2bin leading zeros go", hex2bin, "01", "1"},
        {"hex2bin zero", hex2bin, "000", "0"},
        {"dec2bin", dec2bin, "10", "1010"},
        {"dec2bin empty", dec2bin, "", "0"},
        {"bin2dec", bin2dec, "0001111", "15"},
        {"bin2dec not binary", bin2dec, "102", ""},
        {"bin2dec 31 bits", bin2dec, std::string(31, '1'), "2147483647"},
        {"bin2dec 32 bits", bin2dec, "1" + std::string(31, '0'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.routine(c.in), c.out) << c.name;
    }
}

TEST(NumberBase, BytesAndHexTextRoundTrip) {
    // The explicit length is needed because the bytes start with a zero, where a plain C string
    // would end.
    const std::string bytes("\x00\x01\x9B\xFC\xC0\xFF", 6);
    EXPECT_EQ(BytesToHex(bytes), "00019BFCC0FF");
    EXPECT_EQ(HexToText("00019BFCC0FF"), bytes);
    EXPECT_EQ(HexToText("00019bfcc0ff"), bytes);
    EXPECT_EQ(HexToText("ABC"), "");  // odd length
    EXPECT_EQ(HexToText("0G"), "");
    EXPECT_EQ(BytesToHex(""), "");
}

}  // namespace
}  // namespace korvane
