// Encoding detection, code pages, fonts and the burn-in options; the conversion step with the
// real converter of the tool folder.

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/output/subtitle_render_options.h"
#include "converter/output/video_command_lines.h"
#include "direct_stage_context.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The first bytes choose both the encoder's option and the code page that the converter reads
// from. A UTF-8 mark needs all three bytes: EF BB alone decides nothing, and neither does an empty
// head. Two empty answers leave the choice to the subtitle's language.
TEST(SubtitleEncoding, MarkerBytesDecide) {
    struct Case {
        std::string head;
        const char* option;
        const char* source;
    };
    // Literals are split before the digit 1 because it would join the escape: \xFE1 is one hex
    // escape, \01 an octal one. The unmarked UTF-16 heads carry a length of 3, since a string made
    // from a plain pointer ends at its first zero byte.
    const Case cases[] = {
        {"\xEF\xBB\xBF", "-utf8", "UTF8"},
        {"\xFF\xFE"
         "1",
         "-unicode", "CP1200"},
        {"\xFE\xFF\0", "-unicode", "CP1200"},
        {std::string("1\r\0", 3), "-unicode", "CP1200"},  // a zero third byte: UTF-16 unmarked
        {std::string("\0"
                     "1\r",
                     3),
         "-unicode", "CP1200"},
        {"1\r\n", "", ""},
        {"", "", ""},
        {"\xEF\xBB", "", ""},
    };
    for (const Case& c : cases) {
        const SrtEncoding e = MarkerEncoding(c.head);
        EXPECT_EQ(e.option, c.option) << testing::PrintToString(c.head);
        EXPECT_EQ(e.source, c.source) << testing::PrintToString(c.head);
    }
}

TEST(SubtitleEncoding, CodePagesByLanguageAndWhenToConvert) {
    // The last rows pin the fallback: XYZ, an empty code, RU and US RUS all give windows-1252. A
    // code must match whole, so finding RUS inside a longer text is not enough.
    const std::pair<const char*, const char*> cases[] = {
        {"GRE", "windows-1253"}, {"GRC", "windows-1253"},   {"POL", "CP1250"},
        {"ALB", "CP1250"},       {"RUS", "CP1251"},         {"MON", "CP1251"},
        {"SRP", "CP1251"},       {"TUR", "CP1254"},         {"URD", "CP1256"},
        {"JAP", "CP932"},        {"KOR", "CP949"},          {"HEB", "windows-1255"},
        {"THA", "CP874"},        {"LIT", "windows-1257"},   {"VIE", "CP1258"},
        {"ENG", "windows-1252"}, {"XYZ", "windows-1252"},   {"", "windows-1252"},
        {"RU", "windows-1252"},  {"US RUS", "windows-1252"}};
    for (const auto& [language, page] : cases) {
        EXPECT_EQ(CodePageForLanguage(language), page) << language;
    }
    EXPECT_FALSE(NeedsUtf8Conversion("UTF8"));
    EXPECT_TRUE(NeedsUtf8Conversion("CP1200"));  // the encoder draws UTF-16's accents as '?'
    EXPECT_TRUE(NeedsUtf8Conversion("CP1251"));
}

TEST(SubtitleEncoding, ChineseProbeCountsRecodingErrors) {
    const std::string line = "SUB: error recoding line.\n";
    EXPECT_EQ(CountRecodingErrors(""), 0);
    // The x shows that a message need not start its line, and the cut-off "SUB: error" that the
    // full wording is needed to count.
    EXPECT_EQ(CountRecodingErrors("x" + line + line + "SUB: error\n" + line), 3);
    // cp950 wins only when the first count is strictly lower: 1 against 2 gives cp950, 3 against 0
    // gives cp936. Swapping the arguments would turn the choice round.
    EXPECT_EQ(ChooseChineseCodePage(1, 2), "cp950");
    EXPECT_EQ(ChooseChineseCodePage(2, 2), "cp936");  // a tie
    EXPECT_EQ(ChooseChineseCodePage(3, 0), "cp936");
    // The pictures go to /dev/null at a tiny bit rate; the run is made for its recoding messages
    // under the code page given with -subcp.
    EXPECT_EQ(JoinedCommand(ChineseProbeCommand("m", "cp950", "/t/a.srt", "/s/f.mkv")),
              "m -noconfig all -nosound -of mpeg -mpegopts format=mpeg2 -o /dev/null -ovc lavc "
              "-lavcopts vcodec=mpeg2video:vrc_maxrate=1:vbitrate=4:keyint=250 -fps 123/999 "
              "-ofps 123/999 -noskip -mc 0 -subcp cp950 -sub /t/a.srt /s/f.mkv");
}

// A file brings its encoding option, -sid 99 and -sub. A track is picked by -sid alone and drops
// the encoding option even when one is given. With neither, no font options are left over.
TEST(SubtitleBurnIn, OptionsForFileAndTrack) {
    struct Case {
        const char* srt;
        const char* substream;
        const char* encoding;
        bool overscan, large;
        int height;
        const char* expected;
    };
    // Large subtitles raise the text scale from 2 to 3. Overscan lifts the text from position 99
    // to 90 at heights 720 and 1080 but not at 576, so the third row keeps 99.
    const Case cases[] = {
        {"/t/f.srt", "", "-utf8", false, false, 1080,
         "-subfont /f/a.ttf -subfont-text-scale 2 -subfont-blur 1 -subfont-outline 1 -utf8 "
         "-subpos 99 -sid 99 -sub /t/f.srt"},
        {"/t/f.srt", "", "-unicode", true, true, 720,
         "-subfont /f/a.ttf -subfont-text-scale 3 -subfont-blur 1 -subfont-outline 1 -unicode "
         "-subpos 90 -sid 99 -sub /t/f.srt"},
        {"/t/f.srt", "", "", true, false, 576,
         "-subfont /f/a.ttf -subfont-text-scale 2 -subfont-blur 1 -subfont-outline 1 "
         "-subpos 99 -sid 99 -sub /t/f.srt"},
        {"", "3", "-utf8", true, false, 1080,
         "-subfont /f/a.ttf -subfont-text-scale 2 -subfont-blur 1 -subfont-outline 1 "
         "-subpos 90 -sid 2"},
        {"", "", "-utf8", false, false, 1080, ""},
    };
    for (const Case& c : cases) {
        BurnInInput in;
        in.fontfamily = "/f/a.ttf";
        in.srtfile = c.srt;
        in.substream = c.substream;
        // The track number passed on is subid, not substream: the fourth row has substream 3 and
        // expects -sid 2.
        in.subid = 2;
        in.encodingoption = c.encoding;
        in.overscan = c.overscan;
        in.largesubs = c.large;
        in.vheight = c.height;
        EXPECT_EQ(JoinedCommand(BurnInOptions(in)), c.expected);
    }
}

// Exact 1280x720 and 1920x1080 pictures need no padding. Others are expanded to 16:9, 1280 wide if
// they fit within 1280x720 and 1920 wide if not: 720x576 gets 1280, while 1280x721 gets 1920
// because of one line too many. The filter leaves the height blank, so it follows from the aspect.
TEST(SubtitleBurnIn, AvchdPaddingWidths) {
    struct Case {
        int width, height;
        const char* expected;
    };
    const Case cases[] = {{1440, 1080, "-vf expand=1920:::::16/9"},
                          {720, 576, "-vf expand=1280:::::16/9"},
                          {1280, 720, ""},
                          {1920, 1080, ""},
                          {1280, 544, "-vf expand=1280:::::16/9"},
                          {1920, 800, "-vf expand=1920:::::16/9"},
                          {1280, 721, "-vf expand=1920:::::16/9"}};
    for (const Case& c : cases) {
        EXPECT_EQ(JoinedCommand(PaddingFilter(c.width, c.height)), c.expected)
            << c.width << "x" << c.height;
    }
}

// Needs the fonts installed on the test machine. The search text omits the first letter so that
// Liberation and liberation both match.
TEST(SubtitleBurnIn, FontFilesAreRealFilesOfTheFaceOrItsStandIn) {
    for (const char* language : {"ENG", "CHI", "RUS"}) {
        const std::string file = SubtitleFontFile(language);
        EXPECT_TRUE(fs::is_regular_file(file)) << language << ": " << file;
    }
    // Arial is served by Liberation Sans on a system without Arial.
    EXPECT_NE(SubtitleFontFile("ENG").find("iberation"), std::string::npos)
        << SubtitleFontFile("ENG");
}

TEST(SubtitleBurnIn, TheEncoderGetsTheFamilyNameNeverAFile) {
    // The encoder takes its font through fontconfig: a path there is read as a family name
    // that no face has, and the fallback face has no Chinese.
    EXPECT_EQ(SubtitleFontFamily("ENG"), "Liberation Sans");
    EXPECT_EQ(SubtitleFontFamily("RUS"), "Liberation Sans");
    EXPECT_EQ(SubtitleFontFamily("CHI"), "WenQuanYi Zen Hei");
}

// The framework builds a new fixture for each test, so no test sees another's files. dir_ must
// stay declared before context_, whose initializer asks dir_ for a path.
class SubtitleConversionTest : public ::testing::Test {
  protected:
    SubtitleRenderInput input(const std::string& srt, const std::string& language) {
        SubtitleRenderInput in;
        in.mencoder = test::ToolPath("mencoder");
        in.win_iconv = test::ToolPath("win_iconv");
        // Only a name: no test of this fixture creates the film.
        in.source = dir_.file("film.mkv");
        in.srtfile = srt;
        in.language = language;
        in.vheight = 576;
        in.vwidth = 720;
        in.tempsrt = dir_.file("job.srt");
        in.workdir = dir_.path();
        return in;
    }
    test::TempDir dir_;
    test::DirectStageContext context_{dir_.file("job.dos.txt")};
};

// The text has no mark, so RUS selects CP1251. Each Cyrillic byte becomes two: CF is U+041F and
// comes out as D0 9F. The copy starts with the mark that MarkerEncoding answers with -utf8, and
// its line ends stay CRLF.
TEST_F(SubtitleConversionTest, CodePageFilesAreConvertedToMarkedUtf8) {
    // "Привет" in CP1251.
    const std::string cp1251 = "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
    test::WriteFile(dir_.file("ru.srt"), cp1251);
    const SubtitleRenderResult r =
        PrepareSubtitleRendering(context_, input(dir_.file("ru.srt"), "RUS"));
    ASSERT_EQ(r.status, StageStatus::Done);
    EXPECT_EQ(r.srtfile, dir_.file("job.srt"));
    EXPECT_EQ(test::ReadFile(r.srtfile),
              "\xEF\xBB\xBF"
              "1\r\n00:00:01,000 --> 00:00:02,000\r\n"
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n");
    EXPECT_EQ(test::ReadFile(dir_.file("ru.srt")), cp1251);  // the user's file is untouched
    EXPECT_EQ(context_.statuses, std::vector<std::string>{"Converting SRT to UTF-8"});
    const std::string options = JoinedCommand(r.options);
    EXPECT_NE(options.find(" -utf8 -subpos 99 -sid 99 -sub " + dir_.file("job.srt")),
              std::string::npos)
        << options;
    EXPECT_FALSE(fs::exists(dir_.file("job.dos.txt")));
}

// The mark outranks the language: RUS would mean CP1251, yet the file itself goes to the encoder,
// with no command run and no copy made.
TEST_F(SubtitleConversionTest, Utf8FilesAreUsedAsTheyAre) {
    test::WriteFile(dir_.file("u8.srt"),
                    "\xEF\xBB\xBF"
                    "1\r\n");
    const SubtitleRenderResult r =
        PrepareSubtitleRendering(context_, input(dir_.file("u8.srt"), "RUS"));
    EXPECT_EQ(r.srtfile, dir_.file("u8.srt"));
    EXPECT_TRUE(context_.commands.empty());
    EXPECT_NE(JoinedCommand(r.options).find("-utf8"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_.file("job.srt")));
}

TEST_F(SubtitleConversionTest, Utf16FilesAreConvertedToMarkedUtf8) {
    // "Été" in UTF-16, little endian with its mark, big endian with its mark, and unmarked.
    const std::string le(
        "\xFF\xFE"
        "1\0\r\0\n\0\xC9\0t\0\xE9\0",
        14);
    // Lengths are given because the text is full of zero bytes: two bytes of mark and six
    // characters of two bytes make 14, or 12 without the mark.
    const std::string be(
        "\xFE\xFF\0"
        "1\0\r\0\n\0\xC9\0t\0\xE9",
        14);
    const std::string bare("1\0\r\0\n\0\xC9\0t\0\xE9\0", 12);
    // Rounds share job.srt, so a later one must replace the copy left before it; appending would
    // fail the comparison.
    for (const std::string& text : {le, be, bare}) {
        test::WriteFile(dir_.file("u16.srt"), text);
        const SubtitleRenderResult r =
            PrepareSubtitleRendering(context_, input(dir_.file("u16.srt"), "ENG"));
        ASSERT_EQ(r.status, StageStatus::Done);
        EXPECT_EQ(r.srtfile, dir_.file("job.srt"));
        EXPECT_EQ(test::ReadFile(r.srtfile),
                  "\xEF\xBB\xBF"
                  "1\r\n\xC3\x89t\xC3\xA9")
            << testing::PrintToString(text);
        EXPECT_EQ(test::ReadFile(dir_.file("u16.srt")), text);
        const std::string options = JoinedCommand(r.options);
        EXPECT_NE(options.find(" -utf8 "), std::string::npos) << options;
        EXPECT_EQ(options.find("-unicode"), std::string::npos) << options;
    }
}

TEST_F(SubtitleConversionTest, TheUsersFileIsNeverTheConvertedCopy) {
    // Temp folder = the source's folder: the temp ".srt" is the user's own subtitle file. The
    // same holds for a track extracted into the temp ".srt", whose name may be 255 bytes long.
    const std::string latin = "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9\r\n";
    // 251 letters and ".srt" make 255 bytes, the usual limit for a file name on Linux, so a new
    // name made by lengthening this one would be refused.
    for (const std::string& name : {std::string("job.srt"), std::string(251, 'j') + ".srt"}) {
        test::WriteFile(dir_.file(name), latin);
        SubtitleRenderInput in = input(dir_.file(name), "FRE");
        in.tempsrt = dir_.file(name);
        const SubtitleRenderResult r = PrepareSubtitleRendering(context_, in);
        // ASSERT, because madefiles[0] is read next and an empty list has no such element.
        ASSERT_EQ(r.madefiles.size(), 1u) << name.size();
        EXPECT_EQ(r.srtfile, r.madefiles[0]);
        EXPECT_EQ(test::ReadFile(dir_.file(name)), latin);
        EXPECT_NE(test::ReadFile(r.srtfile).find("Caf\xC3\xA9"), std::string::npos);
    }
}

// The encoder's -sub takes a comma-separated list, so a comma in the name would split it in two.
// The marked UTF-8 text needs no conversion, which leaves the link as the one made file.
TEST_F(SubtitleConversionTest, ANameWithACommaReachesTheEncoderThroughALink) {
    test::WriteFile(dir_.file("a, b.srt"),
                    "\xEF\xBB\xBF"
                    "1\r\n");
    const SubtitleRenderResult r =
        PrepareSubtitleRendering(context_, input(dir_.file("a, b.srt"), "ENG"));
    ASSERT_EQ(r.madefiles.size(), 1u);
    EXPECT_EQ(r.options.back(), r.madefiles[0]);
    EXPECT_EQ(r.madefiles[0].find(','), std::string::npos);
    // Holds when both paths lead to the same file; a copy would fail.
    EXPECT_TRUE(fs::equivalent(r.madefiles[0], dir_.file("a, b.srt")));
}

}  // namespace
}  // namespace korvane
