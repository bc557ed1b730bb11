// A mux of each input kind into .ts and .m2ts, checked with ffprobe, a full decode with ffmpeg
// and the transport-stream inspector.

#include <gtest/gtest.h>

#include <cmath>

#include "media.h"
#include "ts_inspector.h"

namespace tsmuxer_test {
namespace {

using korvane::test::Ffprobe;
using korvane::test::ReadFile;
using korvane::test::TempDir;

enum class Audio { Ac3, Dts, Lpcm };

struct MuxCase {
    const char* name;
    const char* videoMedium;
    // Pasted straight after the closing quote, so it brings its own leading comma. The audio tail
    // below may also be empty.
    const char* videoLine;  // after the quoted path
    const char* audioMedium;
    const char* audioLine;  // after the quoted path
    const char* output;     // "out.ts" or "out.m2ts"
    const char* videoCodec;
    // The expected rate, written as a number here and as "fps=" text in videoLine; the two have to
    // agree.
    double fps;
    Audio audio;
    // The "timeshift=" of audioLine in seconds, 0 where the line has none. A negative value means
    // that the audio starts before the video.
    double timeshift;  // seconds
};

void PrintTo(const MuxCase& c, std::ostream* os) {
    *os << c.name;
}

// Has ffprobe read the packets and count them, so the number does not rest on what a container
// header claims. Output with no number in it gives 0.
int CountPackets(const std::string& file, const std::string& stream) {
    const std::string out = Ffprobe({"-count_packets", "-select_streams", stream, "-show_entries",
                                     "stream=nb_read_packets", "-of", "default=nw=1:nk=1", file});
    return std::atoi(out.c_str());  // the first line; transport streams list it twice
}

// Counts the prefixes 00 00 01 whose next byte, under the mask, equals the code. A mask of 0x1F
// leaves just the H.264 NAL unit type, so 0x09 and 0x29 both count as type 9. A four-byte prefix
// 00 00 00 01 counts once, since it matches only from its second byte. Writing the bound as i + 3
// keeps it from wrapping round on data shorter than three bytes.
size_t CountStartCodes(const std::vector<uint8_t>& data, uint8_t code, uint8_t mask = 0xFF) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & mask) == code) {
            ++count;
        }
    }
    return count;
}

class MuxTest : public testing::TestWithParam<MuxCase> {};

TEST_P(MuxTest, OutputPlaysAndIsWellFormed) {
    const MuxCase& c = GetParam();
    TempDir dir;
    const std::string video = Media(c.videoMedium);
    const std::string audio = Media(c.audioMedium);
    const std::string out = dir.file(c.output);
    // Both description lines are built from the case: the codec's name, the quoted path, then the
    // tail. A video codec other than "h264" goes in as MPEG-2.
    const auto result =
        Mux(dir,
            {std::string(c.videoCodec == std::string("h264") ? "V_MPEG4/ISO/AVC" : "V_MPEG-2") +
                 ", " + Quoted(video) + c.videoLine,
             std::string(c.audio == Audio::Ac3   ? "A_AC3"
                         : c.audio == Audio::Dts ? "A_DTS"
                                                 : "A_LPCM") +
                 ", " + Quoted(audio) + c.audioLine},
            out);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("% complete\n"), std::string::npos);
    // The search starts one character before the final newline, so it finds the newline that ends
    // the line before. In "a\nb sec\n", 8 characters long, it starts at 6, finds 1 and leaves "b
    // sec\n".
    const std::string last = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
    EXPECT_NE(last.find(':'), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(" sec\n")) << last;

    // Streams, durations within one frame of the source, start times apart by the timeshift.
    const char* audioCodec = c.audio == Audio::Ac3   ? "ac3"
                             : c.audio == Audio::Dts ? "dts"
                                                     : "pcm_bluray";
    EXPECT_EQ(ProbeText(out, "v:0", "codec_name"), c.videoCodec);
    EXPECT_EQ(ProbeText(out, "a:0", "codec_name"), audioCodec);
    const int sourceFrames = CountPackets(video, "v:0");
    // Two failed counts would both be 0 and compare equal below. Three seconds of film hold about
    // 72 frames at 23.976 and 75 at 25.
    ASSERT_GT(sourceFrames, 50);
    EXPECT_EQ(CountPackets(out, "v:0"), sourceFrames);
    EXPECT_NEAR(ProbeNumber(out, "v:0", "duration"), sourceFrames / c.fps, 1 / c.fps);
    // The length of one audio frame at 48 kHz: 1536 samples are 32 ms for AC-3, 512 samples about
    // 10.7 ms for DTS, and 240 samples 5 ms for LPCM.
    const double audioFrame = c.audio == Audio::Ac3   ? 0.032
                              : c.audio == Audio::Dts ? 0.0107
                                                      : 0.005;
    EXPECT_NEAR(ProbeNumber(out, "a:0", "duration"), 3.0, audioFrame);
    const double videoStart = ProbeNumber(out, "v:0", "start_time");
    const double audioStart = ProbeNumber(out, "a:0", "start_time");
    // Only the distance between the two starts is checked, so the muxer is free to begin its clock
    // at any value.
    EXPECT_NEAR(audioStart - videoStart, c.timeshift, 0.001);

    const auto decode = korvane::test::Run(
        {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    // ffmpeg can log decoding errors and still exit with 0, so its error output has to be empty
    // too.
    EXPECT_EQ(decode.err, "");

    // Packet structure.
    const bool m2ts = std::string(c.output).ends_with(".m2ts");
    // An .m2ts packet is the usual 188 bytes with a 4-byte header in front.
    const TsReport report = InspectTs(ReadFile(out), m2ts ? 192 : 188);
    EXPECT_TRUE(report.errors.empty()) << testing::PrintToString(report.errors);
    // The file has to open with the PAT, on PID 0, and the PMT right after it, so that a reader
    // knows the streams before their data comes.
    EXPECT_EQ(report.firstPids[0], 0x0000);
    EXPECT_EQ(report.firstPids[1], 0x0100);
    // The clock has a PID of its own here, apart from the video on 0x1011.
    EXPECT_EQ(report.pcrPid, 0x1001);
    EXPECT_GT(report.pcrCount, 10u);
    EXPECT_LE(report.maxPcrGapMs, 100.0);
    EXPECT_LE(report.maxPatGapMs, 100.0);
    EXPECT_LE(report.maxPmtGapMs, 100.0);
    // The SIT, on PID 0x001F, belongs to .m2ts output; a .ts file must not carry one.
    if (m2ts) {
        EXPECT_LE(report.maxSitGapMs, 100.0);
    } else {
        EXPECT_EQ(report.packetsPerPid.count(0x001F), 0u);
    }
    EXPECT_EQ(report.packetsPerPid.count(0x0011), 0u) << "no SDT";
    EXPECT_EQ(report.packetsPerPid.count(0x1FFF), 0u) << "no padding in VBR";

    // The stream types that the PMT must give: 0x1B for H.264 and 0x02 for MPEG-2 video, then 0x81
    // for AC-3, 0x82 for DTS and 0x80 for LPCM, as on Blu-ray.
    const uint8_t videoType = std::string(c.videoCodec) == "h264" ? 0x1B : 0x02;
    const uint8_t audioType = c.audio == Audio::Ac3 ? 0x81 : c.audio == Audio::Dts ? 0x82 : 0x80;
    EXPECT_EQ(report.streamTypes.at(0x1011), videoType);
    EXPECT_EQ(report.streamTypes.at(0x1100), audioType);

    // One video PES per access unit.
    const auto& videoPes = report.pes.at(0x1011);
    // Together with the check of each payload below, this shows that no picture was split over two
    // PES packets or joined with another.
    EXPECT_EQ(int(videoPes.size()), sourceFrames);
    ASSERT_FALSE(videoPes.empty());
    EXPECT_TRUE(videoPes.front().randomAccess);
    for (const auto& pes : videoPes) {
        ASSERT_EQ(pes.streamId, 0xE0);
        if (videoType == 0x1B) {
            ASSERT_EQ(CountStartCodes(pes.payload, 0x09, 0x1F), 1u) << "one AUD per PES";
            // Byte 4 is the NAL header only after the four-byte start code 00 00 00 01, so this
            // also holds the output to that form.
            ASSERT_EQ(pes.payload[4] & 0x1F, 0x09) << "the AUD comes first";
        } else {
            // 00 00 01 00 is the MPEG-2 picture start code. Sequence and group headers have other
            // codes and may share the packet.
            ASSERT_EQ(CountStartCodes(pes.payload, 0x00), 1u) << "one picture per PES";
        }
    }
    // One audio frame per PES: as many PES packets as frames ffprobe finds.
    const auto& audioPes = report.pes.at(0x1100);
    EXPECT_EQ(int(audioPes.size()), CountPackets(out, "a:0"));
    for (const auto& pes : audioPes) {
        if (c.audio == Audio::Lpcm) {
            ASSERT_EQ(pes.streamId, 0xBD);
            ASSERT_GE(pes.payload.size(), 4u);
            // An LPCM payload opens with a 4-byte header whose first two bytes are the size of the
            // samples after it, high byte first. 03 C0 means 960, so the payload must be 964 bytes
            // long.
            ASSERT_EQ(size_t(pes.payload[0] << 8 | pes.payload[1]) + 4, pes.payload.size());
        } else {
            // 0xFD says that the real id is in the PES extension, which is why both fields are
            // checked.
            ASSERT_EQ(pes.streamId, 0xFD);
            ASSERT_EQ(pes.streamIdExtension, 0x71);
            // The first byte of the sync word: AC-3 frames begin 0B 77, DTS core frames 7F FE. A
            // PES packet that began inside a frame would fail here.
            const uint8_t sync = c.audio == Audio::Ac3 ? 0x0B : 0x7F;
            ASSERT_EQ(pes.payload.at(0), sync);
        }
    }
}

// What "track=" means depends on the input. For transport streams it is the PID: 4113 is 0x1011
// and 4352 is 0x1100. For program streams it is the stream id, 224 or 0xE0 for video, or the AC-3
// substream 128, 0x80. Raw files and the .wav have none. GoogleTest takes the case names as test
// names, so they must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MuxTest,
    testing::Values(
        MuxCase{"MkvToTs", "h264_ac3.mkv", ", fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                "h264_ac3.mkv", ", track=2", "out.ts", "h264", 24000 / 1001.0, Audio::Ac3, 0},
        MuxCase{"MkvToM2ts", "h264_ac3.mkv", ", fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                "h264_ac3.mkv", ", timeshift=-120ms, track=2", "out.m2ts", "h264", 24000 / 1001.0,
                Audio::Ac3, -0.120},
        MuxCase{"MkvDts", "h264_dts.mkv", ", fps=23.976, contSPS, track=1", "h264_dts.mkv",
                ", track=2", "out.ts", "h264", 24000 / 1001.0, Audio::Dts, 0},
        MuxCase{"TsToM2ts", "h264_ac3.ts", ", fps=23.976, level=4.1, insertSEI, contSPS, track=256",
                "h264_ac3.ts", ", track=257", "out.m2ts", "h264", 24000 / 1001.0, Audio::Ac3, 0},
        MuxCase{"M2tsToTs", "h264_ac3.m2ts", ", fps=23.976, level=4.1, contSPS, track=4113",
                "h264_ac3.m2ts", ", track=4352", "out.ts", "h264", 24000 / 1001.0, Audio::Ac3, 0},
        MuxCase{"RawH264Ac3", "video.h264", ", fps=23.976, level=4.1, insertSEI, contSPS",
                "audio.ac3", ", timeshift=200ms", "out.ts", "h264", 24000 / 1001.0, Audio::Ac3,
                0.200},
        MuxCase{"ProgramStreamDts", "mpeg2_ac3.mpg", ", fps=25, track=224", "audio.dts",
                ", timeshift=-100ms", "out.m2ts", "mpeg2video", 25, Audio::Dts, -0.100},
        MuxCase{"ProgramStreamAc3", "mpeg2_ac3.mpg", ", fps=25, track=224", "mpeg2_ac3.mpg",
                ", track=128", "out.ts", "mpeg2video", 25, Audio::Ac3, 0},
        MuxCase{"Lpcm", "h264_ac3.mkv", ", fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                "audio.wav", "", "out.m2ts", "h264", 24000 / 1001.0, Audio::Lpcm, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --no-pcr-on-video-pid the clock rides in the video packets: the PMT names the video
// PID as the PCR PID, no packet of the own PCR PID is written, and the clock still comes often.
TEST(MuxPcr, OnTheVideoPidWhenNotAskedOtherwise) {
    TempDir dir;
    const std::string mkv = Media("h264_ac3.mkv");
    const std::string meta = dir.file("mux.meta");
    // The description is written out here because its MUXOPT line is the point of the test: it
    // leaves out --no-pcr-on-video-pid.
    korvane::test::WriteFile(meta,
                             "MUXOPT --new-audio-pes --vbr \r\n"
                             "V_MPEG4/ISO/AVC, " +
                                 Quoted(mkv) +
                                 ", fps=23.976, level=4.1, insertSEI, contSPS, track=1\r\n"
                                 "A_AC3, " +
                                 Quoted(mkv) + ", track=2\r\n\r\n");
    const std::string out = dir.file("out.ts");
    const auto result = korvane::test::Run({korvane::test::ToolPath("tsmuxer"), meta, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string programs =
        Ffprobe({"-show_entries", "program=pcr_pid", "-of", "default=nw=1:nk=1", out});
    // ffprobe prints the PID in decimal, 4113 for 0x1011. This reading of the PMT does not depend
    // on the inspector's own below.
    EXPECT_EQ(std::atoi(programs.c_str()), 0x1011) << programs;
    const TsReport report = InspectTs(ReadFile(out), 188);
    EXPECT_TRUE(report.errors.empty()) << testing::PrintToString(report.errors);
    EXPECT_EQ(report.pcrPid, 0x1011);
    EXPECT_EQ(report.packetsPerPid.count(0x1001), 0u);
    EXPECT_GT(report.pcrCount, 10u);
    EXPECT_LE(report.maxPcrGapMs, 100.0);
    // Each gap between two PCRs of the stream, as a receiver meets them: none above 40 ms
    // (ETSI TR 101 290's PCR repetition limit), over the whole film, and the tables on that
    // clock no further apart than players allow.
    ASSERT_EQ(report.pcrGapsMs.size() + 1, report.pcrCount);
    double covered = 0;
    size_t late = 0;
    for (const double gap : report.pcrGapsMs) {
        // The comparison adds 1 for each late gap. The extra half millisecond leaves room for
        // rounding around the 40 ms limit.
        late += gap > 40.5;
        covered += gap;
    }
    EXPECT_EQ(late, 0u) << "the longest gap is " << report.maxPcrGapMs << " ms";
    // The gaps add up to the time from the first PCR to the last, in milliseconds. Without this
    // check, a clock that stopped early would pass with short gaps alone.
    EXPECT_GT(covered, 2500.0);  // the film lasts 3 s
    EXPECT_LE(report.maxPatGapMs, 100.0);
    EXPECT_LE(report.maxPmtGapMs, 100.0);
    const auto decode = korvane::test::Run(
        {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
}

}  // namespace
}  // namespace tsmuxer_test
