// The text track's inputs: SRT files and the style attributes of its description line.

#include <gtest/gtest.h>

#include "mux_error.h"
#include "srt_reader.h"
#include "test_support.h"
#include "text_style.h"

namespace tsmuxer {
namespace {

// Expected times are milliseconds times 90, that is 90 kHz ticks: 1500 ms becomes 135000.
TEST(SrtReader, ReadsCuesWithTheirTimesAndLines) {
    // BOM, CR LF, a cue without a number, a stray blank line inside a cue, "." as the decimal
    // mark, a zero-length cue (dropped), position hints after the time.
    const std::string srt =
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,500 --> 00:00:03,000\r\nHello\r\n<i>world</i>\r\n\r\n"
        "00:01:00.250 --> 00:01:02.5 X1:10 X2:20\nOne\n\nstill one\n\n"
        "3\n00:02:00,000 --> 00:02:00,000\nGone\n\n"
        "4\n10:00:00,000 --> 10:00:01,000\nЛ\n";
    const std::vector<SubtitleCue> cues = ParseSrt(srt);
    // Four blocks go in and three cues come out, as the zero-length one is dropped. An ASSERT,
    // because the lines below index the list. cues[2] is therefore the block numbered 4.
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].start, 1500 * 90);
    EXPECT_EQ(cues[0].end, 3000 * 90);
    EXPECT_EQ(cues[0].text, "Hello\n<i>world</i>");
    EXPECT_EQ(cues[1].start, 60250 * 90);
    // The end is written 00:01:02.5: a single digit after the mark counts as tenths, giving 62500
    // ms and not 62005.
    EXPECT_EQ(cues[1].end, 62500 * 90);
    // The blank line does not end the cue, since neither a number nor a time line follows it, and
    // it leaves no empty line in the text.
    EXPECT_EQ(cues[1].text, "One\nstill one");
    // Ten hours are 3,240,000,000 ticks, more than a 32-bit int holds, so the product is widened
    // before multiplying.
    EXPECT_EQ(cues[2].start, int64_t(36000000) * 90);
    EXPECT_EQ(cues[2].text, "Л");
}

// Each input is refused with a MuxError whose text contains the given fragment, including the line
// counted from 1. Where a number is followed by an unusable time line, the number's own line is
// the one named.
TEST(SrtReader, RefusesBadFilesNamingTheLine) {
    struct Case {
        const char* srt;
        const char* message;
    };
    // The bad bytes differ in kind: C0 AF is an overlong form of "/", and FF never occurs in
    // UTF-8. The time cases cover missing milliseconds, an end before its start, and minutes above
    // 59.
    const Case cases[] = {
        {"", "holds no cue"},
        {"1\n00:00:01,000 --> 00:00:02,000\n\xC0\xAF\n", "line 3: the text is not UTF-8"},
        {"1\n00:00:01,000 --> 00:00:02,000\nok\xFF\n", "line 3: the text is not UTF-8"},
        {"1\n00:00:01 --> 00:00:02\nText\n", "line 1: expected a time line"},
        {"Text before any cue\n", "line 1: expected a cue number or a time line"},
        {"1\n00:00:05,000 --> 00:00:02,000\nBackwards\n", "line 2: the cue ends before"},
        {"1\n00:61:00,000 --> 00:62:00,000\nText\n", "line 1: expected a time line"},
    };
    for (const auto& c : cases) {
        try {
            ParseSrt(c.srt);
            // ADD_FAILURE does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.srt;
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << " for " << c.srt;
        }
    }
}

TEST(SrtReader, NamesAFileItCannotRead) {
    korvane::test::TempDir dir;
    try {
        ReadSrtFile(dir.file("missing.srt"));
        ADD_FAILURE() << "no error";
    } catch (const MuxError& e) {
        // Looks for the file name only, leaving the rest of the wording and the directory open.
        EXPECT_NE(std::string(e.what()).find("missing.srt"), std::string::npos) << e.what();
    }
}

// Covers what the parser has to tidy up: quotes around the font name, a space before a key, and a
// decimal frame rate that stands for a fraction.
TEST(TextStyle, TakesTheConverterLine) {
    // The pieces after the path, as the description line of a 720p job with large subtitles.
    std::vector<std::string> warnings;
    const TextStyle style = ParseTextStyleFields(
        {"font-name=\"SimHei\"", "font-size=60", "font-color=0x00FFFFFF", "font-charset=1",
         "bottom-offset=64", "font-border=1", "text-align=center", "video-width=1280",
         "video-height=720", "fps=29.970", " track=3", " lang=chi", "shadow=2"},
        &warnings);
    EXPECT_EQ(style.fontName, "SimHei");
    EXPECT_EQ(style.fontSize, 60);
    EXPECT_EQ(style.fontColor, 0x00FFFFFFu);
    EXPECT_EQ(style.bottomOffset, 64);
    EXPECT_EQ(style.fontBorder, 1);
    EXPECT_EQ(style.textAlign, TextAlign::Center);
    EXPECT_EQ(style.videoWidth, 1280);
    EXPECT_EQ(style.videoHeight, 720);
    // 29.970 is taken as exactly 30000/1001, so a frame lasts 90000 * 1001 / 30000 = 3003 ticks
    // with no rounding.
    EXPECT_EQ(style.fpsNum, 30000);
    EXPECT_EQ(style.fpsDen, 1001);
    EXPECT_EQ(style.frameDuration(), 3003);
    // Only the unknown shadow attribute warns; track and lang pass silently despite their leading
    // space.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("shadow"), std::string::npos);

    const TextStyle film = ParseTextStyle({{"fps", "23.976"}, {"text-align", "right"}});
    EXPECT_EQ(film.frameDuration(), 3754);  // 3753.75 rounded
    EXPECT_EQ(film.textAlign, TextAlign::Right);
    EXPECT_EQ(ParseTextStyle({{"fps", "25"}}).frameDuration(), 3600);
    // A rate may also be a fraction: 1000000/4000 is 250 frames a second, or 90000 / 250 = 360
    // ticks. Its numerator is the largest accepted, as the refusal of 1000001 in the next test
    // shows.
    EXPECT_EQ(ParseTextStyle({{"fps", "1000000/4000"}}).frameDuration(), 360);
}

// Passes one attribute at a time, so the name found in the message has to come from the value
// under test and the others keep their defaults.
TEST(TextStyle, RefusesBadValuesNamingTheAttribute) {
    const std::pair<std::string, std::string> cases[] = {
        {"font-size", "0"},
        {"font-size", "big"},
        {"font-color", "0xGG"},
        {"font-color", "0x1FFFFFFFF"},
        {"bottom-offset", "-1"},
        {"text-align", "middle"},
        {"video-width", "8192"},
        {"video-height", ""},
        {"fps", "0"},
        {"fps", "24/0"},
        {"fps", "1000001/4000"},  // a term above a million
        {"fps", "1/1000001"},
        {"fps", "600/1"},  // above 300 frames a second
        {"fps", "0x19"},
        {"fps", "0.0001"},  // rounds to 0/1000, which the frame arithmetic divides by
        {"font-name", ""},
        {"bottom-offset", "1080"},
    };
    for (const auto& [name, value] : cases) {
        try {
            ParseTextStyle({{name, value}});
            ADD_FAILURE() << "accepted " << name << "=" << value;
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // A field with no "=" has no value to parse and is refused as a whole.
    EXPECT_THROW(ParseTextStyleFields({"font-size"}), MuxError);
}

}  // namespace
}  // namespace tsmuxer
