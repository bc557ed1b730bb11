#include "converter/driver/subtitle_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvane {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Fixtures are written with "\n" for reading's sake; the files and results use CR LF.
std::string Crlf(std::string_view text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

// 75 characters; wrapped at 60 the first line ends after "from" (58 characters), because
// " the" would make it 62.
const std::string kLongLine =
    "Keep your voice down, they can hear every word we say from the other sides.";
const std::string kLongLineWrapped =
    "Keep your voice down, they can hear every word we say from\r\nthe other sides.";

TEST(WrapText, Table) {
    struct Case {
        std::string name, text;
        int width;
        std::string wrapped;
    };
    const Case cases[] = {
        {"a short line stays", "Hello there", 60, "Hello there"},
        {"one under the width stays", "aaaa bbbb", 10, "aaaa bbbb"},
        {"reaching the width breaks", "aaaa bbbbb", 10, "aaaa\r\nbbbbb"},
        {"a line breaks as often as needed", "a b c d e f g h i j k", 10,
         "a b c d e\r\nf g h i j\r\nk"},
        {"the 75-character line at 60", kLongLine, 60, kLongLineWrapped},
        {"every line counts from its own start", "aaaa bbbb\r\naaaa bbbb", 10,
         "aaaa bbbb\r\naaaa bbbb"},
        {"a word longer than the width stays whole", "abcdefghijklmn xy", 10,
         "abcdefghijklmn\r\nxy"},
        {"a long word inside gets a line of its own", "ab abcdefghijklmn cd", 10,
         "ab\r\nabcdefghijklmn\r\ncd"},
        {"runs of spaces are kept", "a  b   c", 60, "a  b   c"},
        {"empty lines at the start go, later ones stay", "\r\n\r\nab\r\n\r\ncd\r\n", 60,
         "ab\r\n\r\ncd\r\n"},
        {"LF line ends become CR LF", "ab\ncd\n\nef", 60, "ab\r\ncd\r\n\r\nef"},
        {"UTF-8 text passes unchanged", "Grüße aus Köln, 東京", 60, "Grüße aus Köln, 東京"},
        {"widths count bytes, and a character is never split", "né é", 5, "né\r\né"},
        {"nothing", "", 60, ""},
        {"only empty lines", "\r\n\r\n", 60, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapText(c.text, c.width), c.wrapped);
    }
}

TEST(RepairSrt, Table) {
    struct Case {
        std::string name, bytes, repaired;
    };
    const Case cases[] = {
        {"entries inside the first second go, one that outlasts it starts at 1 s, the rest are "
         "numbered from 1",
         Crlf("1\n00:00:00,000 --> 00:00:02,000\nOpening\n\n"
              "2\n00:00:00,400 --> 00:00:00,900\nFlash\n\n"
              "3\n00:00:00,500 --> 00:00:01,000\nGone at the lead-in's end\n\n"
              "4\n00:00:01,000 --> 00:00:03,000\nSecond\n\n"
              "5\n00:00:05,000 --> 00:00:06,000\nThird\nline two\n\n"),
         Crlf("1\n00:00:01,000 --> 00:00:02,000\nOpening\n\n"
              "2\n00:00:01,000 --> 00:00:03,000\nSecond\n\n"
              "3\n00:00:05,000 --> 00:00:06,000\nThird\nline two\n\n")},
        {"zero-length entries go, numbering closes the gap",
         Crlf("7\n00:01:00,000 --> 00:01:04,000\nFirst\n\n"
              "8\n00:01:05,000 --> 00:01:05,000\nNothing\n\n"
              "9\n00:01:06,000 --> 00:01:07,500\nLast"),
         Crlf("1\n00:01:00,000 --> 00:01:04,000\nFirst\n\n"
              "2\n00:01:06,000 --> 00:01:07,500\nLast\n\n")},
        {"a 75-character line becomes two under 60 columns",
         Crlf("1\n00:00:10,000 --> 00:00:12,000\n" + kLongLine + "\n\n"),
         Crlf("1\n00:00:10,000 --> 00:00:12,000\n") + kLongLineWrapped + "\r\n\r\n"},
        {"the byte-order mark stays at the start",
         kBom + Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi\n\n"),
         kBom + Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi\n\n")},
        {"a mark with nothing after it stays alone", kBom, kBom},
        {"an entry in the first second after the mark",
         kBom + Crlf("1\n00:00:00,100 --> "
                     "00:00:00,800\nHi\n\n"),
         kBom},
        {"nothing gives nothing", "", ""},
        {"LF line ends and UTF-8 text",
         "1\n00:00:02,000 --> 00:00:03,000\nGrüße, 東京\n\n2\n00:00:04,000 --> 00:00:05,000\nÀ "
         "bientôt\n\n",
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nGrüße, 東京\n\n2\n00:00:04,000 --> "
              "00:00:05,000\nÀ bientôt\n\n")},
        {"runs of empty lines between entries leave nothing behind",
         Crlf("\n\n1\n00:00:02,000 --> 00:00:03,000\nA\n\n\n\n2\n00:00:04,000 --> "
              "00:00:05,000\nB\n\n\n\n"),
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nA\n\n2\n00:00:04,000 --> 00:00:05,000\nB\n\n")},
        {"a block that is not an entry is kept as it stands, even a single line",
         Crlf("NOTE written by hand\n\n5\n00:00:02,000 --> 00:00:03,000\nHi\n\n6"),
         Crlf("NOTE written by hand\n\n1\n00:00:02,000 --> 00:00:03,000\nHi\n\n6\n\n")},
        {"a time line keeps what follows the end time",
         Crlf("1\n00:00:02,000 --> 00:00:03,000 X1:10 X2:90 Y1:5 Y2:20\nHi\n\n"),
         Crlf("1\n00:00:02,000 --> 00:00:03,000 X1:10 X2:90 Y1:5 Y2:20\nHi\n\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RepairSrt(c.bytes), c.repaired);
    }
}

// An ASS file as ffmpeg and mkvextract write it, with the given event lines.
std::string AssFile(const std::vector<std::string>& events,
                    const std::string& format =
                        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                        "Effect, Text") {
    std::string file =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\r\n"
        "Style: Default,Arial,16,&Hffffff,0,0,2,10,10,10,0\r\n\r\n[Events]\r\n";
    if (!format.empty()) {
        file += format + "\r\n";
    }
    for (const std::string& event : events) {
        file += event + "\r\n";
    }
    return file;
}

// What an event's text becomes, in an event from 2 s to 3 s; nullopt when the event goes.
TEST(AssToSrt, EventText) {
    struct Case {
        std::string name, text;
        std::optional<std::string> srt;
    };
    const Case cases[] = {
        {"italics, a hard break and a position", R"({\i1}Hello{\i0}\N{\pos(10,10)}World)",
         "<i>Hello</i>\r\nWorld"},
        {"bold, underline, strike-out and a soft break",
         R"({\b1}B{\b0} {\u1}U{\u0} {\s1}S{\s0}\nx)", "<b>B</b> <u>U</u> <s>S</s>\r\nx"},
        {"tags SRT lacks and combined tags go",
         R"({\i1\b1}both{\fad(200,200)} {\an8}{\c&H00FFFF&}top)", "both top"},
        {"a brace without a backslash is text, an unclosed block stays", R"({note} a {\pos(1,2)",
         R"({note} a {\pos(1,2)"},
        {"commas inside the text survive", "Well, well, well... 3,5 km",
         "Well, well, well... 3,5 km"},
        {"UTF-8 text passes unchanged", "Grüße, 東京", "Grüße, 東京"},
        {"a long text is wrapped under 60 columns", kLongLine, kLongLineWrapped},
        {"an event of override blocks only goes", R"({\pos(1,1)}{\fs20})", std::nullopt},
        {"an empty event goes", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string srt =
            AssToSrt(AssFile({"Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,," + c.text}));
        EXPECT_EQ(srt, c.srt ? "1\r\n00:00:02,000 --> 00:00:03,000\r\n" + *c.srt + "\r\n\r\n" : "");
    }
}

TEST(AssToSrt, TimesAndEntries) {
    struct Case {
        std::string name;
        std::vector<std::string> events;
        std::string srt;
    };
    const Case cases[] = {
        {"H:MM:SS.CC becomes HH:MM:SS,MMM",
         {"Dialogue: 0,0:01:23.45,1:02:03.04,Default,,0,0,0,,Hi"},
         Crlf("1\n00:01:23,450 --> 01:02:03,040\nHi\n\n")},
        {"events inside the first second and zero-length events go, one that outlasts it starts "
         "at 1 s, numbering counts the kept",
         {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,Opening",
          "Dialogue: 0,0:00:00.50,0:00:00.90,Default,,0,0,0,,Flash",
          "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,First",
          "Dialogue: 0,0:00:04.00,0:00:04.00,Default,,0,0,0,,Nothing",
          "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Second"},
         Crlf("1\n00:00:01,000 --> 00:00:02,000\nOpening\n\n"
              "2\n00:00:01,000 --> 00:00:02,500\nFirst\n\n"
              "3\n00:00:05,000 --> 00:00:06,000\nSecond\n\n")},
        {"comments go, the event keyword is read in any case",
         {"Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Note to self",
          "DIALOGUE: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Loud",
          "dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Quiet"},
         Crlf("1\n00:00:04,000 --> 00:00:05,000\nLoud\n\n"
              "2\n00:00:06,000 --> 00:00:07,000\nQuiet\n\n")},
        {"an event line too short for its text goes, the next one stays",
         {"Dialogue: 0,0:00:02.00,0:00:03.00,Default", "Dialogue: 0,0:00:04.00",
          "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Kept"},
         Crlf("1\n00:00:05,000 --> 00:00:06,000\nKept\n\n")},
        {"no events, no entries", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssToSrt(AssFile(c.events)), c.srt);
    }
}

// Where the Format line of [Events] puts start, end and text.
TEST(AssToSrt, FormatLine) {
    struct Case {
        std::string name, format;
        std::vector<std::string> events;
        std::string srt;
    };
    const Case cases[] = {
        {"another order, names in any case with spaces around",
         "Format: Start ,  END,Style, text",
         {"Dialogue: 0:00:02.00,0:00:03.00,Default,Hi, you"},
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi, you\n\n")},
        {"text not last: it runs to the end of the line",
         "Format: Layer, Start, End, Text, Effect",
         {"Dialogue: 0,0:00:02.00,0:00:03.00,Hi,fx"},
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi,fx\n\n")},
        {"the SSA layout",
         "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
         {"Dialogue: Marked=0,0:00:02.00,0:00:03.00,Default,NTP,0000,0000,0000,!Effect,Hi"},
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi\n\n")},
        {"no Format line: the standard layout, not the styles' Format",
         "",
         {"Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Hi, you"},
         Crlf("1\n00:00:02,000 --> 00:00:03,000\nHi, you\n\n")},
        {"a Format line without a text field leaves no events",
         "Format: Layer, Start, End, Style",
         {"Dialogue: 0,0:00:02.00,0:00:03.00,Default"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssToSrt(AssFile(c.events, c.format)), c.srt);
    }
}

// The script kept for a tree loses the events that touch its first second, found where the
// Format line puts their times; everything else stays byte for byte.
TEST(AssWithoutEarlyEvents, TimesAreReadByTheFormatLine) {
    struct Case {
        std::string name, format;
        std::vector<std::string> events, kept;
    };
    const Case cases[] = {
        {"the standard layout",
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
         {"Dialogue: 0,0:00:00.50,0:00:03.00,Default,,0,0,0,,Early",
          "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Late"},
         {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Early",
          "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Late"}},
        {"times after the style",
         "Format: Layer, Style, Start, End, Text",
         {"Dialogue: 0,Default,0:00:00.50,0:00:03.00,Early",
          "Dialogue: 0,Default,0:00:02.00,0:00:03.00,Late, with a comma"},
         {"Dialogue: 0,Default,0:00:01.00,0:00:03.00,Early",
          "Dialogue: 0,Default,0:00:02.00,0:00:03.00,Late, with a comma"}},
        {"times first",
         "Format: Start, End, Style, Text",
         {"Dialogue: 0:00:02.00,0:00:00.80,Default,Ends early",
          "Dialogue: 0:00:02.00,0:00:03.00,Default,Late"},
         {"Dialogue: 0:00:02.00,0:00:03.00,Default,Late"}},
        {"times after four other fields",
         "Format: Layer, Style, Name, Effect, Start, End, Text",
         {"Dialogue: 0,Default,,,0:00:00.50,0:00:03.00,Early",
          "Dialogue: 0,Default,,,0:00:02.00,0:00:03.00,Late"},
         {"Dialogue: 0,Default,,,0:00:01.00,0:00:03.00,Early",
          "Dialogue: 0,Default,,,0:00:02.00,0:00:03.00,Late"}},
        {"the layer between the times",
         "Format: Start, Layer, End, Style, Text",
         {"Dialogue: 0:00:00.50,0,0:00:03.00,Default,Early",
          "Dialogue: 0:00:02.00,0,0:00:03.00,Default,Late"},
         {"Dialogue: 0:00:01.00,0,0:00:03.00,Default,Early",
          "Dialogue: 0:00:02.00,0,0:00:03.00,Default,Late"}},
        {"no Format line: the standard layout",
         "",
         {"Dialogue: 0,0:00:00.50,0:00:03.00,Default,,0,0,0,,Early",
          "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Late"},
         {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Early",
          "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssWithoutEarlyEvents(AssFile(c.events, c.format)), AssFile(c.kept, c.format));
    }
}

TEST(AssToSrt, Bytes) {
    struct Case {
        std::string name, bytes, srt;
    };
    const std::string event = "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Grüße\\N東京";
    const std::string entry = Crlf("1\n00:00:02,000 --> 00:00:03,000\nGrüße\n東京\n\n");
    const Case cases[] = {
        {"the byte-order mark stays at the start", kBom + AssFile({event}), kBom + entry},
        {"LF line ends", "[Script Info]\nScriptType: v4.00+\n\n[Events]\n" + event + "\n", entry},
        {"a mark before the [Events] line",
         kBom +
             "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
             "Effect, Text\n" +
             event + "\n",
         kBom + entry},
        {"a mark and no events", kBom + AssFile({}), kBom},
        {"nothing gives nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssToSrt(c.bytes), c.srt);
    }
}

// ffmpeg decodes every event of the file. A bare "-f null" output takes no subtitle stream, so
// the events are re-encoded on their way there, which makes the decoder read each one.
bool FfmpegDecodes(const std::string& path) {
    return test::Ffmpeg({"-i", path, "-map", "0", "-c:s", "ass", "-f", "null", "-"});
}

// The timings of every event of a subtitle file, as ffmpeg reads them.
std::string EventTimes(const std::string& path) {
    return test::Ffprobe({"-show_entries", "packet=pts_time,duration_time", path});
}

// An ASS file written by ffmpeg, converted, must read back in ffmpeg as the SRT it came from.
TEST(AssToSrt, FfmpegReadsTheResult) {
    test::TempDir dir;
    const std::string original = dir.file("film.srt");
    const std::string ass = dir.file("film.ass");
    const std::string converted = dir.file("converted.srt");
    test::WriteFile(original,
                    "1\n00:00:01,500 --> 00:00:03,000\nHello, world\n\n"
                    "2\n00:00:04,000 --> 00:00:06,250\n<i>Second</i> line\nand more, é\n\n"
                    "3\n01:23:45,670 --> 01:23:50,000\n" +
                        kLongLine + "\n\n");
    ASSERT_TRUE(test::Ffmpeg({"-i", original, ass}));

    test::WriteFile(converted, AssToSrt(test::ReadFile(ass)));

    ASSERT_TRUE(FfmpegDecodes(converted));
    const std::string times = EventTimes(original);
    ASSERT_EQ(std::count(times.begin(), times.end(), '\n'), 6) << times;
    EXPECT_EQ(EventTimes(converted), times);
    const std::string srt = test::ReadFile(converted);
    EXPECT_NE(srt.find("\r\nHello, world\r\n"), std::string::npos) << srt;
    EXPECT_NE(srt.find("\r\n<i>Second</i> line\r\nand more, é\r\n"), std::string::npos) << srt;
    EXPECT_NE(srt.find("\r\n" + kLongLineWrapped + "\r\n"), std::string::npos) << srt;
}

// A repaired SRT with LF line ends reads back in ffmpeg without its first-second entry.
TEST(RepairSrt, FfmpegReadsTheResult) {
    test::TempDir dir;
    const std::string original = dir.file("film.srt");
    const std::string kept = dir.file("kept.srt");
    const std::string repaired = dir.file("repaired.srt");
    const std::string later =
        "00:00:02,000 --> 00:00:04,000\nHello, world\n\n"
        "3\n00:00:05,000 --> 00:00:06,000\n" +
        kLongLine + "\n\n";
    test::WriteFile(original, "1\n00:00:00,000 --> 00:00:01,500\nIntro\n\n2\n" + later);
    // The intro outlasts the lead-in second: it is kept from where that ends.
    test::WriteFile(kept, "1\n00:00:01,000 --> 00:00:01,500\nIntro\n\n2\n" + later);

    test::WriteFile(repaired, RepairSrt(test::ReadFile(original)));

    ASSERT_TRUE(FfmpegDecodes(repaired));
    const std::string times = EventTimes(kept);
    ASSERT_EQ(std::count(times.begin(), times.end(), '\n'), 6) << times;
    EXPECT_EQ(EventTimes(repaired), times);
}

// UTF-16 in each form it comes in, and what a broken one becomes.
TEST(Utf16ToUtf8, EveryFormBecomesMarkedUtf8) {
    // "Été 你好 😀" (U+1F600 is a surrogate pair).
    const std::string utf8 = "\xC3\x89t\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80";
    const std::string le("\xC9\0t\0\xE9\0 \0\x60\x4F\x7D\x59 \0\x3D\xD8\x00\xDE", 18);
    std::string be;
    for (size_t i = 0; i + 1 < le.size(); i += 2) {
        be += le[i + 1];
        be += le[i];
    }
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE" + le, kBom + utf8},
        {"\xFE\xFF" + be, kBom + utf8},
        {le, kBom + utf8},  // unmarked: the zero after 't' tells the order
        {"\xFF\xFE" + le + "\xFF\xFE", kBom + utf8},  // a second mark is no text
        {std::string("\xFF\xFE\x3D\xD8"
                     "a\0",
                     6),
         kBom + "\xEF\xBF\xBD"
                "a"},  // broken pair
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         kBom + "a\xEF\xBF\xBD"},      // an odd last byte
        {"plain text", "plain text"},  // not UTF-16: as it is
        {kBom + "1", kBom + "1"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Utf16ToUtf8(in), out) << testing::PrintToString(in);
    }
}

TEST(HasSrtCue, OnlyATimingLineCounts) {
    EXPECT_TRUE(HasSrtCue(Crlf("1\n00:00:01,000 --> 00:00:02,000\nHi\n")));
    EXPECT_TRUE(HasSrtCue("1\n00:00:01,000 --> 00:00:02,000\n"));
    EXPECT_FALSE(HasSrtCue(""));
    EXPECT_FALSE(HasSrtCue(kBom));
    EXPECT_FALSE(HasSrtCue(RepairSrt(Crlf("1\n00:00:00,100 --> 00:00:00,900\nEarly\n"))));
    EXPECT_FALSE(HasSrtCue("Just a note --> nothing timed"));
}

}  // namespace
}  // namespace korvane
