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

}  // namespace
}  // namespace tsmuxer
