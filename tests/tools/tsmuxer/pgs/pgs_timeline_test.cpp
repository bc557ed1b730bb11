// When display sets happen: overlapping cues share a picture, a cue that follows closely
// replaces the picture without a clearing set the decoder could not keep up with, cues without
// visible text make no set, and the mux track hands out the same stream segment by segment.

#include <gtest/gtest.h>

#include "pgs_check.h"
#include "pgs_track.h"
#include "sup_writer.h"
#include "test_support.h"
#include "text_style.h"

namespace tsmuxer {
namespace {

TextStyle Style(int width, int height) {
    // The font follows the height: 40 at 720 lines and 60 at 1080, so both frame sizes show text
    // in the same proportion. At 24 fps a frame lasts 90000 / 24 = 3750 ticks.
    return ParseTextStyle({{"video-width", std::to_string(width)},
                           {"video-height", std::to_string(height)},
                           {"font-size", std::to_string(height / 18)},
                           {"fps", "24"}});
}

// Goes through a real file, so the checker sees the bytes as written, framing included. The video
// size comes from the parsed style, which keeps the two sides in agreement.
pgs_test::SupCheck Encode(const std::vector<SubtitleCue>& cues, const TextStyle& style) {
    korvane::test::TempDir dir;
    WriteSupFile(cues, style, dir.file("t.sup"));
    return pgs_test::CheckSup(korvane::test::ReadFile(dir.file("t.sup")), style.videoWidth,
                              style.videoHeight);
}

constexpr int64_t kFrame = 3750;  // 24 fps

TEST(PgsTimeline, DisplaySetsFollowWhatIsOnScreen) {
    struct Shown {
        int64_t pts;
        int lines;  // 0: the clearing set
    };
    struct Case {
        const char* name;
        int width, height;
        std::vector<SubtitleCue> cues;
        std::vector<Shown> sets;
    };
    // Times are in 90 kHz ticks. In the last case 90100 and 90200 both lie nearest to frame 24, at
    // 90000, so the end is moved on by one frame to 93750.
    const Case cases[] = {
        {"overlapping cues are drawn together",
         1280,
         720,
         {{90000, 270000, "First"}, {180000, 360000, "Second"}},
         {{90000, 1}, {180000, 2}, {270000, 1}, {360000, 0}}},
        {"a cue right at the end of another replaces it",
         1280,
         720,
         {{90000, 180000, "First"}, {180000, 270000, "Second"}},
         {{90000, 1}, {180000, 1}, {270000, 0}}},
        {"a frame's gap is kept where the decoder has the time",
         1280,
         720,
         {{90000, 180000, "First"}, {180000 + kFrame, 270000, "Second"}},
         {{90000, 1}, {180000, 0}, {180000 + kFrame, 1}, {270000, 0}}},
        {"a frame's gap is dropped where clearing would delay the next picture",
         1920,
         1080,
         {{90000, 180000, "First"}, {180000 + kFrame, 270000, "Second"}},
         {{90000, 1}, {180000 + kFrame, 1}, {270000, 0}}},
        {"cues without visible text make no set",
         1280,
         720,
         {{90000, 180000, "<i> </i>"}, {270000, 360000, "Text"}, {450000, 540000, " "}},
         {{270000, 1}, {360000, 0}}},
        {"times snap to frames and a cue lasts at least one",
         1280,
         720,
         {{90100, 90200, "Short"}},
         {{90000, 1}, {90000 + kFrame, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pgs_test::SupCheck check = Encode(c.cues, Style(c.width, c.height));
        EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
        // Must stop the test on a mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(check.sets.size(), c.sets.size());
        int lineHeight = 0;
        for (size_t i = 0; i < c.sets.size(); ++i) {
            EXPECT_EQ(check.sets[i].pts, c.sets[i].pts) << i;
            // Cues on screen together share one object, so a set holds one object or, when
            // clearing, none.
            ASSERT_EQ(check.sets[i].objects.size(), c.sets[i].lines ? 1u : 0u) << i;
            if (c.sets[i].lines == 1) {
                lineHeight = check.sets[i].objects[0].height;
            } else if (c.sets[i].lines == 2) {
                // Compares with the latest single-line set, so a case must show one line before it
                // shows two. If one line is 40 pixels high, two must exceed 60.
                EXPECT_GT(check.sets[i].objects[0].height, lineHeight * 3 / 2) << i;
            }
        }
    }
}

TEST(PgsTrack, HandsOutTheStreamOneSegmentPerFrame) {
    const std::vector<SubtitleCue> cues = {{0, 90000, "Hello"}, {180000, 270000, "World"}};
    const TextStyle style = Style(1920, 1080);
    korvane::test::TempDir dir;
    WriteSupFile(cues, style, dir.file("ref.sup"));

    PgsTrack track(cues, style);
    EXPECT_EQ(track.label().streamType, 0x90);
    EXPECT_EQ(track.label().streamId, 0xBD);
    EXPECT_EQ(track.frameDuration(), kFrame);

    // Framed as .sup, the frames are the stream WriteSupFile writes; decoding order holds.
    std::string sup;
    // One frame is reused for the whole walk, so each segment is copied into sup before the next
    // call.
    EsFrame frame;
    int64_t lastDts = 0;
    int randomAccess = 0;
    while (track.next(frame)) {
        EXPECT_GE(frame.dts, lastDts);
        EXPECT_LE(frame.dts, frame.pts);
        lastDts = frame.dts;
        ASSERT_GE(frame.data.size(), 3u);
        // Byte 0 is the type and bytes 1 and 2 the payload length, so this proves that a frame
        // holds exactly one whole segment.
        EXPECT_EQ(size_t(frame.data[1] << 8 | frame.data[2]) + 3, frame.data.size());
        if (frame.randomAccess) {
            ++randomAccess;
            EXPECT_EQ(frame.data[0], 0x16) << "an epoch starts with its composition";
        }
        // A .sup header is "PG", then PTS and DTS as four big-endian bytes each. The segment's own
        // type and length follow as part of the frame data. A time of 90000 is written as 00 01 5F
        // 90.
        sup += "PG";
        for (const int64_t time : {frame.pts, frame.dts}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                sup += char(time >> shift);
            }
        }
        sup.append(frame.data.begin(), frame.data.end());
    }
    // Two random access points for four display sets, as many as there are cues.
    EXPECT_EQ(randomAccess, 2);
    EXPECT_EQ(sup, korvane::test::ReadFile(dir.file("ref.sup")));
    // The first subtitle starts at zero: its decoding cannot start earlier, so it shows as soon
    // as the decoder is done.
    const pgs_test::SupCheck check = pgs_test::CheckSup(sup, 1920, 1080);
    EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
    // Each cue gives a picture and a clearing set, because two seconds pass between the starts and
    // one second of that is empty.
    ASSERT_EQ(check.sets.size(), 4u);
    EXPECT_GT(check.sets[0].pts, 0u);
    // Three frames are 11250 ticks, or 125 ms, the longest delay accepted for the first picture.
    EXPECT_LE(check.sets[0].pts, 3u * kFrame);
}

}  // namespace
}  // namespace tsmuxer
