// Text tracks written as .sup and read back by FFmpeg's PGS decoder: every subtitle shows from
// its start to its end time, inside the picture, above the bottom offset asked; the stream keeps
// the decoder's limits; a face that cannot be used stops the encoder with a clear message.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ass_script.h"
#include "mux_error.h"
#include "pgs_check.h"
#include "sup_reader.h"
#include "sup_writer.h"
#include "test_support.h"
#include "text_style.h"

namespace tsmuxer {
namespace {

using pgs_test::Box;

struct Cue {
    int startMs, endMs;
    const char* text;
};

std::string Srt(const std::vector<Cue>& cues) {
    std::string srt;
    int number = 1;
    auto time = [](int ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return std::string(text);
    };
    for (const auto& cue : cues) {
        srt += std::to_string(number++) + "\r\n" + time(cue.startMs) + " --> " + time(cue.endMs) +
               "\r\n" + cue.text + "\r\n\r\n";
    }
    return srt;
}

TextStyle Style(int width, int height, int offset, const std::string& align, int size) {
    return ParseTextStyle({{"font-name", "Arial"},
                           {"font-size", std::to_string(size)},
                           {"font-color", "0x00FFFFFF"},
                           {"font-charset", "1"},
                           {"bottom-offset", std::to_string(offset)},
                           {"font-border", "2"},
                           {"text-align", align},
                           {"video-width", std::to_string(width)},
                           {"video-height", std::to_string(height)},
                           {"fps", "24"}});
}

TEST(SupRender, EachSubtitleShowsFromStartToEndAtTheBottomOffset) {
    const std::vector<Cue> cues = {
        {500, 1500, "Hello, world!"},
        {2000, 3000, "Привет, мир!"},
        {3500, 4500, "Καλημέρα κόσμε"},
        {5000, 6000, "你好，世界"},
        {6500, 7500, "שלום עולם"},
        {8000, 9000, "مرحبا بالعالم"},
        {9500, 10500, "First line\nSecond <i>line</i>"},
    };
    struct Frame {
        int width, height, offset;
        const char* align;
        std::vector<size_t> cues;
    };
    // The two frames the converter writes, and an SD one with the other alignment.
    const Frame frames[] = {{1280, 720, 64, "center", {0, 1, 2, 3, 4, 5, 6}},
                            {1920, 1080, 32, "left", {0, 1}},
                            {720, 576, 32, "right", {6}}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " " + f.align);
        const int size = f.height / 18;
        korvane::test::TempDir dir;
        const std::string sup = dir.file("text.sup");
        std::vector<Cue> used;
        for (const size_t i : f.cues) {
            used.push_back(cues[i]);
        }
        const size_t sets = WriteSupFile(ParseSrt(Srt(used)),
                                         Style(f.width, f.height, f.offset, f.align, size), sup);
        EXPECT_EQ(sets, 2 * used.size());  // one to show and one to clear each cue

        const pgs_test::SupCheck check =
            pgs_test::CheckSup(korvane::test::ReadFile(sup), f.width, f.height);
        EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
        ASSERT_EQ(check.sets.size(), 2 * used.size());
        for (size_t i = 0; i < used.size(); ++i) {
            // On time to the 90 kHz tick: the cue times fall on frames of 24 fps.
            EXPECT_EQ(check.sets[2 * i].pts, uint32_t(used[i].startMs * 90)) << i;
            EXPECT_EQ(check.sets[2 * i + 1].pts, uint32_t(used[i].endMs * 90)) << i;
            EXPECT_EQ(check.sets[2 * i].objects.size(), 1u);
            EXPECT_TRUE(check.sets[2 * i + 1].objects.empty());
        }

        const int rate = 8;
        const int seconds = used.back().endMs / 1000 + 1;
        const std::vector<std::string> pictures =
            pgs_test::OverlayFrames(sup, f.width, f.height, rate, seconds);
        ASSERT_EQ(pictures.size(), size_t(rate * seconds));
        auto at = [&](int ms) {
            return pgs_test::InkBox(pictures[size_t(ms * rate / 1000)], f.width, f.height);
        };
        const int step = 1000 / rate;
        EXPECT_TRUE(at(0).empty());
        for (const Cue& cue : used) {
            SCOPED_TRACE(cue.text);
            for (const int ms : {cue.startMs + step, (cue.startMs + cue.endMs) / 2}) {
                const Box box = at(ms);
                ASSERT_FALSE(box.empty()) << "nothing at " << ms << " ms";
                EXPECT_GT(box.left, 0);
                EXPECT_GT(box.top, 0);
                EXPECT_LT(box.right, f.width - 1);
                // The lowest line sits on the offset: its descenders and outline may reach a
                // little below the line's box, its baseline lies above it.
                EXPECT_LE(box.bottom, f.height - f.offset + 3);
                EXPECT_GE(box.bottom, f.height - f.offset - size / 2);
                const int margin = f.width / 20;
                if (std::string(f.align) == "center") {
                    EXPECT_NEAR((box.left + box.right) / 2, f.width / 2, 4);
                } else if (std::string(f.align) == "left") {
                    EXPECT_NEAR(box.left, margin, 6);
                } else {
                    EXPECT_NEAR(box.right, f.width - 1 - margin, 6);
                }
                if (std::string(cue.text).find('\n') != std::string::npos) {
                    EXPECT_GT(box.bottom - box.top, size * 3 / 2) << "two lines";
                }
            }
            EXPECT_TRUE(at(cue.startMs - step).empty()) << "shown before its start";
            EXPECT_TRUE(at(cue.endMs + step).empty()) << "shown after its end";
        }

        // White text in a black outline: the palette's Y, chroma and alpha come out as such.
        const std::string& shown = pictures[size_t(used.front().startMs * rate / 1000 + 2)];
        int brightest = 0, darkest = 255;
        for (const char c : shown) {
            brightest = std::max(brightest, int(static_cast<unsigned char>(c)));
            darkest = std::min(darkest, int(static_cast<unsigned char>(c)));
        }
        EXPECT_GE(brightest, 245);
        EXPECT_LE(darkest, 10);
    }
}

// A script whose Format line puts the style before the times: its cue is drawn from its start
// to its end, with its style's place (the top of the picture).
TEST(SupRender, AScriptIsDrawnAsItsFormatLineReadsIt) {
    const AssScript script = ReadAssScript(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment, MarginV\n"
        "Style: Top,Liberation Sans,48,&H00FFFFFF,8,30\n\n[Events]\n"
        "Format: Layer, Style, Start, End, Text\n"
        "Dialogue: 0,Top,0:00:01.00,0:00:02.00,At the top, with a comma\n");
    ASSERT_EQ(script.cues.size(), 1u);
    TextStyle style = Style(1280, 720, 32, "center", 40);
    style.assHeader = script.header;
    korvane::test::TempDir dir;
    const std::string sup = dir.file("script.sup");
    EXPECT_EQ(WriteSupFile(script.cues, style, sup), 2u);
    const pgs_test::SupCheck check = pgs_test::CheckSup(korvane::test::ReadFile(sup), 1280, 720);
    EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
    ASSERT_EQ(check.sets.size(), 2u);
    EXPECT_EQ(check.sets[0].pts, 90000u);
    EXPECT_EQ(check.sets[1].pts, 180000u);
    const std::vector<std::string> pictures = pgs_test::OverlayFrames(sup, 1280, 720, 4, 3);
    ASSERT_EQ(pictures.size(), 12u);
    const Box box = pgs_test::InkBox(pictures[6], 1280, 720);  // at 1.5 s
    ASSERT_FALSE(box.empty());
    EXPECT_LT(box.bottom, 720 / 4);
    EXPECT_TRUE(pgs_test::InkBox(pictures[2], 1280, 720).empty());
    EXPECT_TRUE(pgs_test::InkBox(pictures[10], 1280, 720).empty());
}

TEST(SupRender, KeepsTheDecoderLimitsForAFullScreenOfText) {
    // Forty long lines in a large font: the object has to be cut into several segments and its
    // palette is the largest antialiasing gives.
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text +=
            (i ? "\n" : "") + std::string("The quick brown fox Жёлтый 中文 ") + std::to_string(i);
    }
    TextStyle style = Style(1920, 1080, 32, "center", 60);
    style.fontColor = 0x0000C0FF;  // blue-ish, so that colours mix with the outline
    korvane::test::TempDir dir;
    const std::string sup = dir.file("full.sup");
    WriteSupFile({{0, 90000, text}, {90000, 180000, "next"}}, style, sup);

    const pgs_test::SupCheck check = pgs_test::CheckSup(korvane::test::ReadFile(sup), 1920, 1080);
    EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
    ASSERT_GE(check.sets.size(), 3u);
    EXPECT_GT(check.objectSegments, 3u) << "a large object is cut into several segments";
    EXPECT_LE(check.largestSegment, 0xFFFFu);
    EXPECT_GT(check.sets[0].paletteEntries, 30);
    // The text grows upwards from the bottom offset past the top, and is clipped to the picture
    // rather than refused.
    EXPECT_EQ(check.sets[0].objects[0].y, 0);

    // FFmpeg decodes the whole stream without a complaint: one subtitle per display set.
    const korvane::test::RunResult decoded =
        korvane::test::Run({"/usr/bin/ffprobe", "-v", "error", "-f", "sup", "-show_entries",
                            "frame=pts", "-of", "csv=p=0", sup});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "");
    EXPECT_EQ(std::count(decoded.out.begin(), decoded.out.end(), '\n'), long(check.sets.size()));
}

TEST(SupRender, AFaceThatCannotBeUsedStopsWithItsName) {
    korvane::test::TempDir dir;
    const std::string notAFont = dir.file("not-a-font.ttf");
    korvane::test::WriteFile(notAFont, "1\n00:00:01,000 --> 00:00:02,000\nText\n");
    struct Case {
        std::string face;
        const char* message;
    };
    const Case cases[] = {
        {"Nonexistent Face 12", "font \"Nonexistent Face 12\" is not installed"},
        {dir.file("missing.ttf"), "cannot read font file"},
        {notAFont, "is not a font file"},
    };
    for (const auto& c : cases) {
        TextStyle style = Style(1280, 720, 32, "center", 40);
        style.fontName = c.face;
        const std::string sup = dir.file("out.sup");
        try {
            WriteSupFile({{0, 90000, "Text"}}, style, sup);
            ADD_FAILURE() << "accepted " << c.face;
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(sup));
        EXPECT_FALSE(std::filesystem::exists(sup + ".part"));
    }
}

}  // namespace
}  // namespace tsmuxer
