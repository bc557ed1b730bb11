// An ASS or SSA script read as a text track: the header kept for the renderer, each dialogue
// line a cue whose text is the line less its two times.

#include "ass_script.h"

#include <gtest/gtest.h>

namespace tsmuxer {
namespace {

TEST(AssScript, DialogueLinesBecomeCuesTheRestStaysTheHeader) {
    const std::string head =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nStyle: Top,Arial,60\r\n\r\n"
        "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\r\n";
    struct Case {
        std::string line;
        bool cue;
        int64_t start, end;  // 90 kHz
        std::string text;
    };
    const Case cases[] = {
        {"Dialogue: 0,0:00:01.50,0:00:03.00,Top,,0,0,0,,Red, with a comma", true, 135000, 270000,
         "0,Top,,0,0,0,,Red, with a comma"},
        {"Dialogue: Marked=0,1:02:03.04,1:02:04.00,Top,,0,0,0,,SSA line", true,
         ((3600 + 120 + 3) * 100 + 4) * 900LL, (3600 + 120 + 4) * 90000LL,
         "Marked=0,Top,,0,0,0,,SSA line"},
        {"Dialogue: 0,0:00:03.00,0:00:01.00,Top,,0,0,0,,Ends before it starts", false, 0, 0, ""},
        {"Dialogue: 0,soon,0:00:01.00,Top,,0,0,0,,No time", false, 0, 0, ""},
        {"Dialogue: 0,0:00:01.00", false, 0, 0, ""},
        {"Comment: 0,0:00:01.00,0:00:02.00,Top,,0,0,0,,Not shown", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string text = "\xEF\xBB\xBF" + head + c.line + "\r\n";
        EXPECT_TRUE(LooksLikeAssScript(text));
        const AssScript script = ReadAssScript(text);
        EXPECT_EQ(script.header.find("Dialogue"), std::string::npos) << c.line;
        EXPECT_EQ(script.header.find("Comment:"), std::string::npos) << c.line;
        EXPECT_NE(script.header.find("Style: Top,Arial,60\n"), std::string::npos) << c.line;
        ASSERT_EQ(script.cues.size(), c.cue ? 1u : 0u) << c.line;
        if (c.cue) {
            EXPECT_EQ(script.cues[0].start, c.start) << c.line;
            EXPECT_EQ(script.cues[0].end, c.end) << c.line;
            EXPECT_EQ(script.cues[0].text, c.text) << c.line;
        }
    }
    EXPECT_FALSE(LooksLikeAssScript("1\r\n00:00:01,000 --> 00:00:02,000\r\n[Script Info]\r\n"));
}

// A Format line may order the event fields as it likes, or leave some out: each dialogue line
// is read by its names, and the renderer is given the usual order (Format line and dialogue
// alike), with what a line lacks as the renderer would take it.
TEST(AssScript, EventsAreReadByTheirFormatLine) {
    const std::string ass =
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\n";
    const std::string ssa =
        "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\n";
    struct Case {
        std::string format;  // the script's [Events] Format line
        std::string line;
        int64_t start, end;      // 90 kHz; 0 and 0: no cue
        std::string text;        // the cue, in the usual order less its times
        std::string headerline;  // the Format line given to the renderer
    };
    const Case cases[] = {
        {"Format: Start, End, Style, Text", "Dialogue: 0:00:01.00,0:00:02.00,Top,Hello, you", 90000,
         180000, "0,Top,,0,0,0,,Hello, you", ass},
        {"Format: Layer, Style, Name, Start, End, MarginL, MarginR, MarginV, Effect, Text",
         "Dialogue: 1,Top,Ann,0:00:01.00,0:00:02.50,10,20,30,,Late times", 90000, 225000,
         "1,Top,Ann,10,20,30,,Late times", ass},
        {"Format:Text,End,Start", "Dialogue: Text first,0:00:03.00,0:00:02.00", 180000, 270000,
         "0,Default,,0,0,0,,Text first", ass},
        {"Format: Marked, Style, Start, End, Name, MarginL, MarginR, MarginV, Effect, Text",
         "Dialogue: Marked=0,Top,0:00:01.00,0:00:02.00,,0,0,0,,SSA order", 90000, 180000,
         "Marked=0,Top,,0,0,0,,SSA order", ssa},
        {"Format: Start, End, Style, Text", "Dialogue: 0:00:01.00", 0, 0, "", ass},
        {"Format: Start, End, Text", "Dialogue: 0:00:02.00,0:00:01.00,Ends before it starts", 0, 0,
         "", ass},
        // The usual order is kept as it is written.
        {"Format: Layer,Start,End,Style,Name,MarginL,MarginR,MarginV,Effect,Text",
         "Dialogue: 2,0:00:01.00,0:00:02.00,Top,,0,0,0,,Usual", 90000, 180000,
         "2,Top,,0,0,0,,Usual",
         "Format: Layer,Start,End,Style,Name,MarginL,MarginR,MarginV,Effect,Text\n"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize\nStyle: Top,Arial,60\n\n"
            "[Events]\n" +
            c.format + "\n" + c.line + "\n";
        const AssScript script = ReadAssScript(text);
        // The styles' own Format line is never touched.
        EXPECT_NE(script.header.find("Format: Name, Fontname, Fontsize\nStyle: Top,Arial,60\n"),
                  std::string::npos)
            << c.format;
        EXPECT_NE(script.header.find("[Events]\n" + c.headerline), std::string::npos)
            << c.format << "\n"
            << script.header;
        ASSERT_EQ(script.cues.size(), c.start == 0 && c.end == 0 ? 0u : 1u) << c.format;
        if (!script.cues.empty()) {
            EXPECT_EQ(script.cues[0].start, c.start) << c.format;
            EXPECT_EQ(script.cues[0].end, c.end) << c.format;
            EXPECT_EQ(script.cues[0].text, c.text) << c.format;
        }
    }
}

}  // namespace
}  // namespace tsmuxer
