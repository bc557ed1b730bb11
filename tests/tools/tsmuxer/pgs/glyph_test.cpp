// The scripts draw with their own glyphs: Cyrillic, Chinese, Hebrew and Arabic lines read back by
// FFmpeg carry letters, not the "missing glyph" boxes of a face that lacks the script (no font
// here lacks Greek); Hebrew runs right to left and Arabic letters join.

#include <gtest/gtest.h>

#include "sup_reader.h"
#include "sup_writer.h"
#include "test_support.h"
#include "text_renderer.h"
#include "text_style.h"

namespace tsmuxer {
namespace {

constexpr int kWidth = 640, kHeight = 360;

TextStyle SmallStyle(const std::string& face) {
    return ParseTextStyle({{"font-name", face},
                           {"font-size", "40"},
                           {"bottom-offset", "20"},
                           {"video-width", std::to_string(kWidth)},
                           {"video-height", std::to_string(kHeight)},
                           {"fps", "25"}});
}

std::string FontFile(const std::string& family) {
    const korvane::test::RunResult r =
        korvane::test::Run({"/usr/bin/fc-match", "-f", "%{file}", family});
    return r.out;
}

// The cropped pictures of two cues (0.5-1.5 s and 2-3 s) as FFmpeg shows them.
std::vector<std::string> TwoLines(const TextStyle& style, GlyphFallback fallback,
                                  const std::string& first, const std::string& second) {
    korvane::test::TempDir dir;
    const std::string sup = dir.file("glyphs.sup");
    WriteSupFile({{45000, 135000, first}, {180000, 270000, second}}, style, sup, fallback);
    const std::vector<std::string> frames = pgs_test::OverlayFrames(sup, kWidth, kHeight, 4, 3);
    std::vector<std::string> crops;
    for (const size_t index : {size_t(3), size_t(9)}) {  // 0.75 s and 2.25 s
        if (index >= frames.size()) {
            return {};
        }
        const pgs_test::Box box = pgs_test::InkBox(frames[index], kWidth, kHeight);
        std::string crop = std::to_string(box.width()) + ":";
        for (int y = box.top; y <= box.bottom; ++y) {
            crop +=
                frames[index].substr(size_t(y) * kWidth + size_t(box.left), size_t(box.width()));
        }
        crops.push_back(crop);
    }
    return crops;
}

TEST(Glyphs, EachScriptDrawsLettersNotBoxes) {
    struct Case {
        const char* script;
        const char* face;           // as the converter names it
        const char* lackingFamily;  // a face without the script, drawn alone
        const char* first;
        const char* second;  // as many characters, other letters
    };
    const Case cases[] = {
        {"Cyrillic", "Arial", "DejaVu Math TeX Gyre", "Привет", "Журнал"},
        {"Chinese", "SimHei", "Liberation Sans", "你好世界", "中文字幕"},
        {"Chinese", "DFKai-SB", "Liberation Sans", "你好世界", "中文字幕"},
        {"Hebrew", "Arial", "DejaVu Math TeX Gyre", "שלום", "תודה"},
        {"Arabic", "Arial", "DejaVu Math TeX Gyre", "سلام", "شكرا"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " in " + c.face);
        const std::string lacking = FontFile(c.lackingFamily);
        ASSERT_FALSE(lacking.empty());
        const auto boxes = TwoLines(SmallStyle(lacking), GlyphFallback::None, c.first, c.second);
        const auto letters = TwoLines(SmallStyle(c.face), GlyphFallback::System, c.first, c.second);
        ASSERT_EQ(boxes.size(), 2u);
        ASSERT_EQ(letters.size(), 2u);
        // Without the script every character is the same box, so both lines look alike; with
        // it they are different words.
        EXPECT_TRUE(boxes[0] == boxes[1]) << "the reference face has the script after all";
        EXPECT_TRUE(letters[0] != letters[1]);
        EXPECT_TRUE(letters[0] != boxes[0]);
    }
}

// The rendered picture as one comparable string.
std::string Picture(TextRenderer& renderer, const std::string& text) {
    const SubtitleCue cue{0, 90000, text};
    const RgbaBitmap bitmap = renderer.render({&cue});
    return std::to_string(bitmap.x) + "," + std::to_string(bitmap.width) + ":" +
           std::string(bitmap.rgba.begin(), bitmap.rgba.end());
}

TEST(Glyphs, RightToLeftScriptsAreOrderedAndShaped) {
    TextRenderer renderer(SmallStyle("Arial"));
    // Hebrew in logical order looks exactly like its letters reversed and forced left to right
    // (U+202D ... U+202C); a renderer without the bidirectional algorithm draws it backwards.
    const std::string hebrew = "שלום";
    const std::string reversedForcedLtr =
        "\u202D"
        "םולש"
        "\u202C";
    const std::string forcedLtr = "\u202D" + hebrew + "\u202C";
    EXPECT_TRUE(Picture(renderer, hebrew) == Picture(renderer, reversedForcedLtr));
    EXPECT_TRUE(Picture(renderer, hebrew) != Picture(renderer, forcedLtr));

    // Arabic letters join; with zero-width non-joiners between them each stands alone.
    const std::string joined = "سلام";
    const std::string apart = "س\u200Cل\u200Cا\u200Cم";
    EXPECT_TRUE(Picture(renderer, joined) != Picture(renderer, apart));
}

}  // namespace
}  // namespace tsmuxer
