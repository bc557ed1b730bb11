// The mux description parser: the converter's lines, sizes, and the errors and warnings for
// lines it cannot take. The "fps=" values themselves are frame_rate_test's.

#include <gtest/gtest.h>

#include "es/es_pgs.h"
#include "mux_description.h"
#include "mux_error.h"

namespace tsmuxer {
namespace {

// The text puts a line splitter to work: CRLF endings, a space after the last option, a comma
// inside a quoted path and an empty closing line. None of them may cost a warning or add a third
// stream.
TEST(MuxDescriptionTest, ReadsTheConvertersDescription) {
    const MuxDescription d = ParseMuxDescription(
        "MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr --split-size=4095000KiB \r\n"
        "V_MPEG4/ISO/AVC, \"/in/my, film.mkv\", fps=23.976, level=4.1, insertSEI, contSPS, "
        "track=1\r\n"
        "A_AC3, \"/in/my, film.mkv\", timeshift=-120ms, track=2\r\n"
        "\r\n");
    EXPECT_TRUE(d.options.noPcrOnVideoPid);
    EXPECT_TRUE(d.options.newAudioPes);
    EXPECT_TRUE(d.options.vbr);
    // KiB is 1024 bytes, so this is 4193280000. That is past the range of a 32-bit int, hence the
    // ull on the expected product.
    EXPECT_EQ(d.options.splitBytes, 4095000ull * 1024);
    EXPECT_TRUE(d.options.treeOption.empty());
    EXPECT_TRUE(d.warnings.empty());
    ASSERT_EQ(d.streams.size(), 2u);
    const StreamLine& v = d.streams[0];
    EXPECT_EQ(v.lineNumber, 2);
    EXPECT_EQ(v.codec, Codec::H264);
    EXPECT_EQ(v.path, "/in/my, film.mkv");
    EXPECT_EQ(v.track, 1);
    ASSERT_TRUE(v.fps);
    // The rounded 23.976 has to come back as the exact film rate 24000/1001 and not as 23976/1000.
    EXPECT_EQ(v.fps->num, 24000);
    EXPECT_EQ(v.fps->den, 1001);
    // The level is held as ten times its written value, the way H.264 codes level_idc: 4.1 gives
    // 41.
    EXPECT_EQ(v.levelIdc, 41u);
    EXPECT_TRUE(v.insertSei);
    EXPECT_TRUE(v.continuousSps);
    const StreamLine& a = d.streams[1];
    EXPECT_EQ(a.codec, Codec::Ac3);
    // Time shifts are held in ticks of the 90 kHz clock, 90 to the millisecond, so -120 ms is
    // -10800.
    EXPECT_EQ(a.timeshift, -120 * 90);
    EXPECT_EQ(a.track, 2);
}

TEST(MuxDescriptionTest, KeepsDiscTreeOptionsAndSubtitleLinesForTheRunToRefuse) {
    const MuxDescription d = ParseMuxDescription(
        "MUXOPT --no-pcr-on-video-pid --custom-chapters=00:00:00.000;00:05:00.000 --blu-ray "
        "--split-size=4095999KiB \n"
        "V_MPEG-2, \"/tmp/a.mpg\", fps=29.970, track=224\n"
        "A_LPCM, \"/tmp/a.lpcm\"\n"
        "S_TEXT/UTF8, \"/tmp/a.srt\",font-name=\"Arial\",font-size=60,font-color=0x00FFFFFF,"
        "fps=23.976, lang=eng\n");
    // The tree option is picked out from between other options and kept word for word, dashes
    // included.
    EXPECT_EQ(d.options.treeOption, "--blu-ray");
    ASSERT_EQ(d.streams.size(), 3u);
    EXPECT_EQ(d.streams[0].codec, Codec::Mpeg2);
    EXPECT_EQ(d.streams[0].fps->num, 30000);
    EXPECT_EQ(d.streams[1].codec, Codec::Lpcm);
    // A line with no "track=" is accepted and leaves the track unset.
    EXPECT_FALSE(d.streams[1].track);
    EXPECT_EQ(d.streams[2].codec, Codec::TextSubtitle);
    // No space follows the comma after this path, and the path still ends at its closing quote.
    EXPECT_EQ(d.streams[2].path, "/tmp/a.srt");
}

// Both places for an unknown word are tried: an option on the MUXOPT line and a key on a stream
// line. Neither throws. The warnings follow the order of the lines, and the known --vbr adds none
// to the count.
TEST(MuxDescriptionTest, UnknownOptionsAreWarnings) {
    const MuxDescription d =
        ParseMuxDescription("MUXOPT --vbr --shiny\nA_AC3, \"/a.ac3\", volume=11\n");
    ASSERT_EQ(d.warnings.size(), 2u);
    EXPECT_NE(d.warnings[0].find("line 1"), std::string::npos);
    EXPECT_NE(d.warnings[0].find("--shiny"), std::string::npos);
    EXPECT_NE(d.warnings[1].find("line 2"), std::string::npos);
    EXPECT_NE(d.warnings[1].find("volume=11"), std::string::npos);
}

// The message is a piece that must occur in the error's text, not the whole of it.
struct BadCase {
    const char* text;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.message;
}

class MuxDescriptionErrorTest : public testing::TestWithParam<BadCase> {};

TEST_P(MuxDescriptionErrorTest, NamesTheLine) {
    try {
        ParseMuxDescription(GetParam().text);
        // Reached only when the parser threw nothing. An exception of another type passes the
        // handler below and fails the test through GoogleTest.
        FAIL() << "accepted: " << GetParam().text;
    } catch (const MuxError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MuxDescriptionErrorTest,
    testing::Values(
        BadCase{"MUXOPT\nV_XVID, \"/a.avi\"\n", "line 2: unknown stream type"},
        BadCase{"MUXOPT\nV_MPEG-2, /a.mpg, fps=25\n", "line 2: expected a file name"},
        BadCase{"MUXOPT\nV_MPEG-2, \"/a.mpg, fps=25\n", "line 2: unterminated quote"},
        BadCase{"MUXOPT\n\nV_MPEG-2, \"/a.mpg\", fps=fast\n", "line 3: bad value \"fast\""},
        BadCase{"MUXOPT\nV_MPEG-2, \"/a.mpg\", track=two\n", "line 2: bad value \"two\""},
        BadCase{"MUXOPT\nA_AC3, \"/a.ac3\", timeshift=120\n", "line 2: bad value \"120\""},
        BadCase{"MUXOPT\nV_MPEG4/ISO/AVC, \"/a.h264\", level=high\n", "line 2: bad value"},
        BadCase{"MUXOPT --split-size=12 \nA_AC3, \"/a.ac3\"\n", "line 1: bad split size"},
        BadCase{"MUXOPT\nMUXOPT\n", "line 2: a second MUXOPT"},
        BadCase{"MUXOPT --vbr\r\n\r\n", "names no stream"}));

// Units with an "i" are powers of 1024 and those without are powers of 1000: 3MiB is 3145728
// bytes, 10KB is 10000.
TEST(MuxDescriptionTest, Sizes) {
    const std::pair<const char*, uint64_t> sizes[] = {{"4095999KiB", 4095999ull * 1024},
                                                      {"100MB", 100000000},
                                                      {"2GB", 2000000000},
                                                      {"3MiB", 3 * 1048576},
                                                      {"1GiB", 1073741824},
                                                      {"10KB", 10000}};
    for (const auto& [text, bytes] : sizes) {
        EXPECT_EQ(ParseSize(text), bytes) << text;
    }
    // In turn: nothing at all, a unit with no number, a number with no unit, a sign, a fraction,
    // and a space before the unit.
    for (const char* bad : {"", "KiB", "12", "-5MB", "1.5GB", "12 KiB"}) {
        EXPECT_FALSE(ParseSize(bad)) << bad;
    }
}

TEST(PgsCopy, DescriptionLineAndSegments) {
    const MuxDescription d = ParseMuxDescription(
        "MUXOPT --blu-ray\nV_MPEG4/ISO/AVC, \"f.mkv\", track=1\n"
        "S_HDMV/PGS, \"f.mkv\", track=3, lang=eng\n");
    ASSERT_EQ(d.streams.size(), 2u);
    EXPECT_EQ(d.streams[1].codec, Codec::PgsSubtitle);
    EXPECT_EQ(d.streams[1].track, 3);
    EXPECT_EQ(d.streams[1].lang, "eng");

    // A display set as Matroska keeps it: a composition segment starting an epoch (state 0x80 in
    // its 8th byte), an end segment, and a segment cut short by the block's end.
    const std::vector<uint8_t> block = {0x16, 0x00, 0x0B, 0x07, 0x80, 0x04, 0x38, 0x10,
                                        0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00,
                                        0x00, 0x15, 0x00, 0x05, 0x01, 0x02};
    // Each segment is a type byte, a two-byte big-endian size and that many bytes. The first says
    // 0x000B, so it takes 3 + 11 = 14 bytes; the second says 0 and takes 3. The third claims 5
    // bytes where 2 are left, so it is dropped and two segments remain.
    const std::vector<PgsSegmentFrame> segments = SplitPgsBlock(block.data(), block.size(), 900);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].bytes, std::vector<uint8_t>(block.begin(), block.begin() + 14));
    EXPECT_TRUE(segments[0].epochStart);
    EXPECT_EQ(segments[1].bytes, std::vector<uint8_t>({0x80, 0x00, 0x00}));
    // The end segment's type byte is 0x80 as well, the same value as the epoch state, and must not
    // be taken for it.
    EXPECT_FALSE(segments[1].epochStart);
    EXPECT_EQ(segments[1].pts, 900);

    PgsCopyTrack track(SplitPgsBlock(block.data(), block.size(), 900));
    EXPECT_EQ(track.label().streamType, 0x90);
    EXPECT_EQ(track.label().kind, TrackKind::Subtitle);
    EsFrame frame;
    ASSERT_TRUE(track.next(frame));
    // The frame made from the epoch's first segment is the one a player can start at.
    EXPECT_TRUE(frame.randomAccess);
    EXPECT_EQ(frame.pts, 900);
    EXPECT_EQ(frame.dts, 900);
    ASSERT_TRUE(track.next(frame));
    // The two whole segments have been handed out, so the third call reports the end.
    EXPECT_FALSE(track.next(frame));
}

}  // namespace
}  // namespace tsmuxer
