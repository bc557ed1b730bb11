// aften fed by the real mencoder exactly as the converter pipes them, checked with ffprobe and
// ffmpeg; and aften's answers to what it cannot do.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "test_support.h"

namespace korvane::test {
namespace {

// The "-" makes aften read standard input, so one command serves both RunPipe and RunWithFiles.
// Raw PCM has no header, hence the channel count in -raw_ch, and -v 0 is what lets a test demand
// empty output.
std::vector<std::string> Aften(int channels, int kbps, const std::string& out) {
    return {ToolPath("aften"),
            "-raw_ch",
            std::to_string(channels),
            "-b",
            std::to_string(kbps),
            "-v",
            "0",
            "-wmax",
            "30",
            "-",
            out};
}

// codec and options describe the track that goes in, kbps the AC3 that comes out: ac3_51_448 turns
// a 640k track into a 448k one. googletest takes only letters, digits and underscores in name.
struct SourceCase {
    const char* name;
    std::string codec;
    std::vector<std::string> options;
    int channels;
    int kbps;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class AftenFromMencoder : public ::testing::TestWithParam<SourceCase> {};

// The tones must come out of the AC3 where a decoder places them: one misplaced channel puts
// the centre dialogue into a surround speaker.
TEST_P(AftenFromMencoder, KeepsEveryChannelInItsPlace) {
    const SourceCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.mkv");
    const std::string ac3 = dir.file("job.ac3");
    ASSERT_TRUE(MakeToneSource(source, c.channels, c.codec, c.options));

    const PipeResult run =
        RunPipe(PcmDecoderForAc3(source, c.channels), Aften(c.channels, c.kbps, ac3));
    // The decoder is checked first, since one that stops early can still leave aften a valid but
    // short stream.
    ASSERT_EQ(run.producerExit, 0);
    ASSERT_EQ(run.consumerExit, 0) << run.consumerOutput;
    EXPECT_EQ(run.consumerOutput, "") << "-v 0 asks for silence";

    // The expected text follows ffprobe's own field order, with sample_rate before channels,
    // whatever order the request has.
    EXPECT_EQ(Ffprobe({"-show_entries", "stream=codec_name,channels,sample_rate,bit_rate", ac3}),
              "codec_name=ac3\nsample_rate=48000\nchannels=" + std::to_string(c.channels) +
                  "\nbit_rate=" + std::to_string(c.kbps * 1000) + "\n");
    ASSERT_TRUE(Ffmpeg({"-i", ac3, "-f", "null", "-"}));

    // Constant bit rate: every A/52 frame of 1536 samples at 48 kHz is kbps * 4 bytes, and the
    // frames cover the three seconds (plus the encoder's delay and the padded last frame).
    const double size = double(ReadFile(ac3).size());
    // A frame lasts 1536 / 48000 s = 32 ms, so 640 kbit/s gives 640000 * 0.032 / 8 = 2560 bytes,
    // which is 640 * 4.
    const double frameBytes = c.kbps * 4.0;
    EXPECT_EQ(std::fmod(size, frameBytes), 0);
    // Three seconds make 93.75 frames, so whole counts from 92 to 96 pass.
    EXPECT_NEAR(size / frameBytes, 3 * 48000 / 1536.0, 2.5);

    const std::vector<int16_t> pcm = DecodeToS16(ac3, c.channels);
    const std::vector<double> tones(kToneHz.begin(), kToneHz.begin() + c.channels);
    for (int ch = 0; ch < c.channels; ++ch) {
        const Tone tone = DominantTone(pcm, c.channels, ch, tones);
        // Silence yields index 0 with share 0, so channel 0 needs the share check as well as the
        // index.
        EXPECT_EQ(tone.index, ch) << "channel " << ch;
        EXPECT_GT(tone.share, 0.9) << "channel " << ch;
    }
}

// Codecs store 5.1 in orders of their own (AAC starts with the centre, Vorbis with left, centre,
// right), so the sources also exercise the decoder's reordering. ffmpeg wants -strict -2 for its
// experimental DTS encoder.
INSTANTIATE_TEST_SUITE_P(
    Sources, AftenFromMencoder,
    ::testing::Values(SourceCase{"aac51_640", "aac", {"-b:a", "384k"}, 6, 640},
                      SourceCase{"ac3_51_448", "ac3", {"-b:a", "640k"}, 6, 448},
                      SourceCase{"vorbis51_640", "libvorbis", {}, 6, 640},
                      SourceCase{"dts51_448", "dca", {"-strict", "-2", "-b:a", "768k"}, 6, 448},
                      SourceCase{"aac_stereo_384", "aac", {}, 2, 384}),
    [](const auto& info) { return std::string(info.param.name); });

// -wmax 30 caps the coded bandwidth at code 30 (about 15.3 kHz, A/52 5.4.3.24); white noise
// shows whether anything above it survives.
TEST(Aften, BandwidthFollowsWmax) {
    TempDir dir;
    const std::string pcm = dir.file("noise.s16");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=2:c=white:r=48000:a=0.5", "-ac", "2",
                        "-f", "s16le", pcm}));
    // Power share above 16.5 kHz, probed every 250 Hz: white noise spreads evenly over all.
    auto highShare = [&](const std::string& wmax) {
        const std::string ac3 = dir.file("w" + wmax + ".ac3");
        const RunResult run = RunWithFiles(
            {ToolPath("aften"), "-raw_ch", "2", "-b", "384", "-v", "0", "-wmax", wmax, "-", ac3},
            pcm, "/dev/null");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<int16_t> out = DecodeToS16(ac3, 2);
        double high = 0, all = 0;
        // These are 88 probes from 1000 to 22750 Hz, 25 of them above 16.5 kHz, so flat noise
        // gives about 25 / 88 = 0.28.
        for (double hz = 1000; hz < 23000; hz += 250) {
            const double power = TonePower(out, 2, 0, hz);
            all += power;
            high += hz > 16500 ? power : 0;
        }
        // No power at all, as after a failed decode, counts as 1.0, so that the capped check fails
        // instead of passing on silence.
        return all > 0 ? high / all : 1.0;
    };
    const double capped = highShare("30");
    // This is the control run: without it, treble lost for some reason other than -wmax would pass
    // the capped check.
    const double full = highShare("60");
    EXPECT_LT(capped, 0.01);
    EXPECT_GT(full, 0.15);
}

using Failure = RefusalCase;

class AftenRefuses : public ::testing::TestWithParam<Failure> {};

TEST_P(AftenRefuses, WithAMessageAndNoOutput) {
    ExpectRefusal("aften", "job.ac3", GetParam());
}

// One second of 16-bit stereo at 48 kHz is 48000 * 4 = 192000 bytes.
const std::string kSomePcm(48000 * 4, '\x10');

// Cases about arguments get usable PCM, so that missing audio cannot be the reason for the
// refusal. "abc" is 3 bytes, where one sample for each of six 16-bit channels takes 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, AftenRefuses,
    ::testing::Values(
        Failure{"NoArguments", {}, kSomePcm, "expected INPUT and OUTPUT"},
        Failure{"UnknownOption", {"-raw_ch", "2", "-b", "448", "-q", "-", "OUT"}, kSomePcm, "-q"},
        Failure{"SevenChannels", {"-raw_ch", "7", "-b", "448", "-", "OUT"}, kSomePcm, "-raw_ch"},
        Failure{"RateNotANumber", {"-raw_ch", "2", "-b", "fast", "-", "OUT"}, kSomePcm, "-b"},
        Failure{"NoRate", {"-raw_ch", "2", "-", "OUT"}, kSomePcm, "-b is required"},
        Failure{"EmptyInput", {"-raw_ch", "2", "-b", "448", "-", "OUT"}, "", "no audio"},
        Failure{"LessThanOneSample", {"-raw_ch", "6", "-b", "448", "-", "OUT"}, "abc", "no audio"},
        Failure{"InputIsAFolder",
                {"-raw_ch", "2", "-b", "448", "-", "OUT"},
                "DIR",
                "cannot read standard input"},
        Failure{"MissingInputFile",
                {"-raw_ch", "2", "-b", "448", "/nonexistent.pcm", "OUT"},
                kSomePcm,
                "cannot open /nonexistent.pcm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Aften, ReportsAFullDiskAndAMissingFolder) {
    TempDir dir;
    const std::string in = dir.file("in.s16");
    WriteFile(in, kSomePcm);
    // /dev/full opens normally and fails each write with ENOSPC, so this reaches the errors that
    // come after the output is open.
    const RunResult full = RunWithFiles({ToolPath("aften"), "-raw_ch", "2", "-b", "448", "-v", "0",
                                         "-wmax", "30", "-", "/dev/full"},
                                        in, "/dev/null");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_TRUE(Exists("/dev/full")) << "a device given as output is never removed";

    const RunResult missing =
        RunWithFiles(Aften(2, 448, dir.file("no/such/folder.ac3")), in, "/dev/null");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot create"), std::string::npos) << missing.err;
}

TEST(Aften, HelpNamesTheConverterOptions) {
    // The qualified name is needed: inside a test body, plain Run finds the private member of
    // testing::Test.
    const RunResult run = korvane::test::Run({ToolPath("aften"), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"-raw_ch", "-b", "-v", "-wmax"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace korvane::test
