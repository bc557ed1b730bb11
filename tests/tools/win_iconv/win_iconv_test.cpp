// win_iconv with the code-page names the converter passes, sample bytes of each code page and
// the UTF-8 they stand for (from the code pages' published tables), UTF-16 in all its forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_test_support.h"
#include "test_support.h"

namespace korvane::test {
namespace {

// Writes the bytes to a file in a folder of its own and converts that file to UTF-8. The result is
// read from the tool's standard output, so tests can compare output, messages and exit code from
// one RunResult.
RunResult Convert(const std::string& codePage, const std::string& bytes,
                  const std::string& name = "sub.srt") {
    TempDir dir;
    const std::string path = dir.file(name);
    WriteFile(path, bytes);
    return korvane::test::Run({ToolPath("win_iconv"), "-f", codePage, "-t", "UTF-8", path});
}

// The strings are built from C literals, which end at the first NUL, so a sample cannot hold a
// zero byte. UTF-16 text, where every Latin letter has one, is made by Utf16() instead.
struct Sample {
    const char* codePage;
    std::string bytes;
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup and shows the code page of a failing sample;
// without it the struct would be printed as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) {
    *os << s.codePage;
}

class WinIconvCodePages : public ::testing::TestWithParam<Sample> {};

TEST_P(WinIconvCodePages, GivesTheUtf8OfEachSample) {
    const Sample& s = GetParam();
    const RunResult run = Convert(s.codePage, s.bytes);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, s.utf8);
    // A conversion without replacements must also be silent, not just exit with 0.
    EXPECT_EQ(run.err, "");
}

// The names mix the CP and windows- prefixes and one lower-case spelling, so name parsing is
// tested along with the tables. The UTF8 sample begins with the mark EF BB BF while its expected
// text begins at C3 84: the mark must be dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, WinIconvCodePages,
    ::testing::Values(
        Sample{"CP1250", "\x8a\xe8\x9e", "\xc5\xa0\xc4\x8d\xc5\xbe"},  // Ščž
        Sample{"CP1251", "\xcf\xf0\xe8\xe2\xe5\xf2",
               "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},  // Привет
        Sample{"windows-1253", "\xc1\xe8\xde\xed\xe1",
               "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1"},            // Αθήνα
        Sample{"CP1254", "\xde\xf0\xfd", "\xc5\x9e\xc4\x9f\xc4\xb1"},  // Şğı
        Sample{"windows-1255", "\xf9\xec\xe5\xed", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // שלום
        Sample{"CP1256", "\xc7\xe1\xda\xd1\xc8\xed\xc9",
               "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9"},  // العربية
        Sample{"windows-1257", "\xc0\xe8\xfe", "\xc4\x84\xc4\x8d\xc5\xbe"},  // Ąčž
        Sample{"CP1258", "\xd0\xe2\xea\xf4\xfd", "\xc4\x90\xc3\xa2\xc3\xaa\xc3\xb4\xc6\xb0"},
        Sample{"windows-1252", "\x80 caf\xe9 \x93x\x94",
               "\xe2\x82\xac caf\xc3\xa9 \xe2\x80\x9cx\xe2\x80\x9d"},  // € café “x”
        Sample{"CP874", "\xca\xc7\xd1\xca\xb4\xd5",
               "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5"},
        Sample{"CP932", "\x93\xfa\x96\x7b\x8c\xea", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        Sample{"CP936", "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87"},  // 中文 in GBK
        Sample{"cp936", "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87"},
        Sample{"CP949", "\xc7\xd1\xb1\xb9\xbe\xee", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"},
        Sample{"CP950", "\xa4\xa4\xa4\xe5", "\xe4\xb8\xad\xe6\x96\x87"},  // 中文 in Big5
        Sample{"UTF8", "\xef\xbb\xbf\xc3\x84 ok", "\xc3\x84 ok"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here and needs unique names.
        // "windows-1253" at index 2 becomes "windows_1253_2"; the index keeps names apart even if
        // two samples use the same code page.
        std::string name = info.param.codePage;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    });

// An SRT cue with Latin, a euro sign and a CJK character, as UTF-16 code units.
const std::u16string kCue = u"1\r\n00:00:01,000 --> 00:00:02,000\r\n\u00c4\u20ac \u5b57\r\n";
// The same cue in UTF-8: U+00C4 takes two bytes, U+20AC and U+5B57 three each, and the CR LF pairs
// must come through unchanged.
const std::string kCueUtf8 =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xc3\x84\xe2\x82\xac \xe5\xad\x97\r\n";

// Splits each unit by shifts, so the result does not depend on the byte order of the machine.
// U+20AC becomes 20 AC in big-endian and AC 20 in little-endian order; the mark goes through the
// same path and becomes FE FF or FF FE.
std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
    std::string bytes;
    auto put = [&](char16_t unit) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    if (mark) {
        put(u'\ufeff');
    }
    for (const char16_t unit : text) {
        put(unit);
    }
    return bytes;
}

// CP1200 is UTF-16 of either byte order, with or without mark; the result never starts with a
// mark, because the converter puts its own in front.
TEST(WinIconv, Cp1200ReadsEveryFormOfUtf16) {
    // The code page name is the same in all four runs, so in the two without a mark the tool has
    // only the bytes themselves to tell the order from.
    for (const bool bigEndian : {false, true}) {
        for (const bool mark : {true, false}) {
            const RunResult run = Convert("CP1200", Utf16(kCue, bigEndian, mark));
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, kCueUtf8) << (bigEndian ? "big" : "little") << "-endian, "
                                         << (mark ? "with" : "without") << " mark";
        }
    }
}

TEST(WinIconv, ReplacesInvalidBytesAndSaysSo) {
    // The literals around "b" are split because a hex escape takes in every hex digit after it,
    // and b is one. The CP1200 case is the five bytes 61 00 62 00 63: two whole units, then a byte
    // without a partner that becomes EF BF BD.
    const struct {
        const char* codePage;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"UTF8",
         "a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"CP932", "\x93\xfa\x81", "\xe6\x97\xa5\xef\xbf\xbd"},  // a lead byte cut off at the end
        {"CP1200", Utf16(u"ab", false, true) + "c", "ab\xef\xbf\xbd"},  // an odd byte count
    };
    for (const auto& c : cases) {
        const RunResult run = Convert(c.codePage, c.bytes);
        // Exit code 1 means converted with replacements, between 0 for a plain success and 2 for a
        // failure; the text is still written out to its end.
        EXPECT_EQ(run.exitCode, 1) << c.codePage;
        EXPECT_EQ(run.out, c.utf8) << c.codePage;
        EXPECT_NE(run.err.find("replaced by U+FFFD"), std::string::npos) << run.err;
    }
}

// Convert() puts the folder in front of the name, so the dash is not the first character of the
// argument. What this checks is that spaces, quotes, a dollar sign and backquotes reach the file
// system unchanged.
TEST(WinIconv, TakesAnyFileName) {
    const RunResult run = Convert("CP1251", "\xcf", "-odd \"name\" $x `y`.srt");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "\xd0\x9f");
}

TEST(WinIconv, ARelativeNameThatBeginsWithADashIsAFile) {
    TempDir dir;
    WriteFile(dir.file("-sub.srt"), "\xcf");
    WriteFile(dir.file("--"), "\xcf");
    // A dash name on its own, the same name after the "--" separator, and a file that is itself
    // called "--", where only the first "--" is the separator.
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"-sub.srt"}, std::vector<std::string>{"--", "-sub.srt"},
          std::vector<std::string>{"--", "--"}}) {
        // env -C changes the folder for the child alone, so the bare names resolve there and the
        // test process stays where it is. A relative tool path would be looked up from the new
        // folder too.
        std::vector<std::string> argv = {
            "/usr/bin/env", "-C", dir.path(), ToolPath("win_iconv"), "-f", "CP1251", "-t", "UTF-8"};
        argv.insert(argv.end(), tail.begin(), tail.end());
        const RunResult run = korvane::test::Run(argv);
        EXPECT_EQ(run.exitCode, 0) << tail.back() << run.err;
        EXPECT_EQ(run.out, "\xd0\x9f") << tail.back();
    }
}

TEST(WinIconv, FailsWithAMessage) {
    TempDir dir;
    const std::string srt = dir.file("sub.srt");
    WriteFile(srt, "text");
    const std::string tool = ToolPath("win_iconv");
    // A folder can be opened but not read, which separates "cannot read" from "cannot open".
    // /dev/full opens normally and fails each write, so the tool has to notice an error that
    // appears only on output.
    const struct {
        std::vector<std::string> argv;
        std::string out;  // where standard output goes
        std::string message;
    } cases[] = {
        {{tool, "-f", "CP1250", "-t", "UTF-8", dir.file("missing.srt")},
         "/dev/null",
         "cannot open"},
        {{tool, "-f", "CP1250", "-t", "UTF-8", dir.path()}, "/dev/null", "cannot read"},
        {{tool, "-f", "CP99999", "-t", "UTF-8", srt}, "/dev/null", "unknown code page"},
        // numbers beyond any integer once aborted the tool on an uncaught exception
        {{tool, "-f", "CP99999999999", "-t", "UTF-8", srt}, "/dev/null", "unknown code page"},
        {{tool, "-f", "windows-99999999999999999999999", "-t", "UTF-8", srt},
         "/dev/null",
         "unknown code page"},
        {{tool, "-f", "MS-", "-t", "UTF-8", srt}, "/dev/null", "unknown code page"},
        {{tool, "-f", "CP1250", "-t", "ISO-8859-2", srt}, "/dev/null", "only UTF-8"},
        {{tool, "-t", "UTF-8", srt}, "/dev/null", "-f CODEPAGE is required"},
        {{tool, "-f", "CP1250", "-t", "UTF-8"}, "/dev/null", "one FILE"},
        {{tool, "-f", "CP1250", "-t", "UTF-8", srt}, "/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        const RunResult run = RunWithFiles(c.argv, "/dev/null", c.out);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(WinIconv, HelpNamesTheCodePages) {
    const RunResult run = korvane::test::Run({ToolPath("win_iconv"), "--help"});
    // Help that was asked for is a success on standard output, while the usage errors above exit
    // with 2 and write to standard error.
    EXPECT_EQ(run.exitCode, 0);
    for (const char* name : {"-f CODEPAGE", "-t UTF-8", "CP1200", "CP932", "CP1250"}) {
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace korvane::test
