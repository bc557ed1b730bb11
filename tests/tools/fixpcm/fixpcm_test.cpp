// fixpcm fed by the real mencoder exactly as the converter pipes them, read back with ffprobe
// and ffmpeg; the WAV header while the file grows and when it is done; the failures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "common/spawn.h"
#include "test_support.h"

namespace korvane::test {
namespace {

std::vector<std::string> Fixpcm(int channels, const std::string& out) {
    return {ToolPath("fixpcm"),       "-",  out,     "-i", "16", "-c",
            std::to_string(channels), "-s", "48000", "-le"};
}

// Where the samples start: after "data" and its size.
size_t DataOffset(const std::string& wav) {
    return wav.find("data") + 8;
}

struct SourceCase {
    const char* name;
    std::string codec;
    std::vector<std::string> options;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class FixpcmFromMencoder : public ::testing::TestWithParam<SourceCase> {};

// The converter's decoder reorders six channels with its channel map; the WAV file must still
// hold each tone where a 5.1 reader expects it.
TEST_P(FixpcmFromMencoder, SixChannelsLandInWavOrder) {
    const SourceCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.mkv");
    const std::string lpcm = dir.file("job.lpcm");
    ASSERT_TRUE(MakeToneSource(source, 6, c.codec, c.options));

    const PipeResult run = RunPipe(PcmDecoderForLpcm(source, 6), Fixpcm(6, lpcm));
    ASSERT_EQ(run.producerExit, 0);
    ASSERT_EQ(run.consumerExit, 0) << run.consumerOutput;

    EXPECT_EQ(
        Ffprobe({"-show_entries", "stream=codec_name,sample_rate,channels,channel_layout", lpcm}),
        "codec_name=pcm_s16le\nsample_rate=48000\nchannels=6\nchannel_layout=5.1(side)\n");
    const std::vector<int16_t> pcm = DecodeToS16(lpcm, 6);
    ASSERT_NEAR(double(pcm.size()) / 6 / 48000, 3.0, 0.1);
    for (int ch = 0; ch < 6; ++ch) {
        const Tone tone = DominantTone(pcm, 6, ch, kToneHz);
        EXPECT_EQ(tone.index, ch) << "channel " << ch;
        EXPECT_GT(tone.share, 0.9) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, FixpcmFromMencoder,
                         ::testing::Values(SourceCase{"aac", "aac", {"-b:a", "384k"}},
                                           SourceCase{"ac3", "ac3", {"-b:a", "640k"}},
                                           SourceCase{"vorbis", "libvorbis", {}},
                                           SourceCase{
                                               "dts", "dca", {"-strict", "-2", "-b:a", "1536k"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the channel map, -order wav takes mencoder's own order unchanged.
TEST(Fixpcm, WavOrderInputStaysAsItIs) {
    TempDir dir;
    const std::string source = dir.file("source.mkv");
    const std::string lpcm = dir.file("job.lpcm");
    ASSERT_TRUE(MakeToneSource(source, 6, "aac", {}));
    std::vector<std::string> fixpcm = Fixpcm(6, lpcm);
    fixpcm.insert(fixpcm.end(), {"-order", "wav"});
    const PipeResult run = RunPipe(PcmDecoderForAc3(source, 6), fixpcm);
    ASSERT_EQ(run.consumerExit, 0) << run.consumerOutput;
    const std::vector<int16_t> pcm = DecodeToS16(lpcm, 6);
    for (int ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(DominantTone(pcm, 6, ch, kToneHz).index, ch) << "channel " << ch;
    }
}

// Stereo passes through untouched: the data chunk is the decoder's output byte for byte, and
// the size fields describe the finished file.
TEST(Fixpcm, StereoDataIsTheDecoderOutputWithExactSizes) {
    TempDir dir;
    const std::string source = dir.file("source.mkv");
    const std::string raw = dir.file("direct.s16");
    const std::string lpcm = dir.file("job.lpcm");
    ASSERT_TRUE(MakeToneSource(source, 2, "libvorbis", {}));
    // The same decoder into a file gives the reference bytes.
    std::vector<std::string> toFile = PcmDecoderForLpcm(source, 2);
    *(std::find(toFile.begin(), toFile.end(), "-o") + 1) = raw;
    ASSERT_EQ(RunWithFiles(toFile, "/dev/null", "/dev/null").exitCode, 0);

    const PipeResult run = RunPipe(PcmDecoderForLpcm(source, 2), Fixpcm(2, lpcm));
    ASSERT_EQ(run.consumerExit, 0) << run.consumerOutput;
    const std::string wav = ReadFile(lpcm);
    const std::string reference = ReadFile(raw);
    ASSERT_GT(reference.size(), 48000u * 4 * 2);

    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 16), 16u) << "plain PCM format chunk for stereo";
    EXPECT_EQ(Le16(wav, 20), 1u);
    EXPECT_EQ(Le16(wav, 22), 2u);
    EXPECT_EQ(Le32(wav, 24), 48000u);
    EXPECT_EQ(Le16(wav, 34), 16u);
    EXPECT_EQ(Le32(wav, DataOffset(wav) - 4), reference.size());
    EXPECT_TRUE(wav.substr(DataOffset(wav)) == reference);
}

// The converter watches the file grow under its final name. While fixpcm still writes, the
// file is there, holds samples, and reads as WAV through its placeholder sizes; at the end the
// sizes are exact.
TEST(Fixpcm, FileGrowsUnderItsNameAndReadsWhileGrowing) {
    TempDir dir;
    const std::string lpcm = dir.file("job.lpcm");
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t pid = SpawnProcess(Fixpcm(2, lpcm), {pipe[0], -1, -1});
    ::close(pipe[0]);
    ASSERT_GT(pid, 0);
    const std::string second(48000 * 4, '\x01');
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(::write(pipe[1], second.data(), second.size()), ssize_t(second.size()));
    }
    std::string partial;
    for (int wait = 0; wait < 100 && partial.size() < 1024 * 1024; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        partial = ReadFile(lpcm);
    }
    ASSERT_GE(partial.size(), 1024u * 1024) << "no growth while the input is still open";
    EXPECT_EQ(Le32(partial, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(partial, DataOffset(partial) - 4), 0xFFFFFFFFu);
    EXPECT_EQ(Ffprobe({"-show_entries", "stream=codec_name,channels", lpcm}),
              "codec_name=pcm_s16le\nchannels=2\n");

    ::close(pipe[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string done = ReadFile(lpcm);
    EXPECT_EQ(Le32(done, 4), done.size() - 8);
    EXPECT_EQ(Le32(done, DataOffset(done) - 4), 8 * second.size());
}

// Past 4 GiB of data the size fields cannot hold the sizes and keep 0xFFFFFFFF, which readers
// take as "to the end of the file". Writes 4 GiB to the temp folder (about half a minute), so
// it runs only on request: --gtest_also_run_disabled_tests.
TEST(FixpcmLarge, DISABLED_SizesStayPlaceholdersPast4GiB) {
    TempDir dir;
    const std::string in = dir.file("silence.s16");
    const std::string lpcm = dir.file("job.lpcm");
    const uint64_t bytes = (uint64_t(1) << 32) + 1024 * 1024;
    // A sparse file: the input costs no disk space.
    WriteFile(in, "");
    ASSERT_EQ(::truncate(in.c_str(), off_t(bytes)), 0);
    const RunResult run = RunWithFiles(Fixpcm(2, lpcm), in, "/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(lpcm.c_str(), &info), 0);
    EXPECT_EQ(uint64_t(info.st_size), 44 + bytes);
    const int fd = ::open(lpcm.c_str(), O_RDONLY | O_CLOEXEC);
    std::string header(44, '\0');
    ASSERT_EQ(::read(fd, header.data(), header.size()), 44);
    ::close(fd);
    EXPECT_EQ(Le32(header, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(header, 40), 0xFFFFFFFFu);
    // The reader goes on to the end of the file: all of the data, in seconds.
    const std::string duration = Ffprobe({"-show_entries", "stream=duration", lpcm});
    ASSERT_EQ(duration.rfind("duration=", 0), 0u) << duration;
    EXPECT_NEAR(std::stod(duration.substr(9)), double(bytes) / 192000, 0.001);
}

using Failure = RefusalCase;

class FixpcmRefuses : public ::testing::TestWithParam<Failure> {};

TEST_P(FixpcmRefuses, WithAMessageAndNoOutput) {
    ExpectRefusal("fixpcm", "job.lpcm", GetParam());
}

const std::string kPcm(48000 * 12, '\x22');

INSTANTIATE_TEST_SUITE_P(
    Cases, FixpcmRefuses,
    ::testing::Values(
        Failure{"TwentyFourBits",
                {"-", "OUT", "-i", "24", "-c", "2", "-s", "48000", "-le"},
                kPcm,
                "-i"},
        Failure{
            "NoChannels", {"-", "OUT", "-i", "16", "-c", "0", "-s", "48000", "-le"}, kPcm, "-c"},
        Failure{"NoRate", {"-", "OUT", "-i", "16", "-c", "2", "-le"}, kPcm, "-s is required"},
        Failure{"BothByteOrders",
                {"-", "OUT", "-i", "16", "-c", "2", "-s", "48000", "-le", "-be"},
                kPcm,
                "exclude"},
        Failure{"BadOrder",
                {"-", "OUT", "-i", "16", "-c", "6", "-s", "48000", "-order", "smpte"},
                kPcm,
                "-order"},
        Failure{"NoOutput",
                {"-", "-i", "16", "-c", "2", "-s", "48000", "-le"},
                kPcm,
                "expected INPUT and OUTPUT"},
        Failure{"EmptyInput",
                {"-", "OUT", "-i", "16", "-c", "2", "-s", "48000", "-le"},
                "",
                "no audio"},
        Failure{"InputIsAFolder",
                {"-", "OUT", "-i", "16", "-c", "2", "-s", "48000", "-le"},
                "DIR",
                "cannot read standard input"},
        Failure{"FullDisk",
                {"-", "/dev/full", "-i", "16", "-c", "2", "-s", "48000", "-le"},
                kPcm,
                "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fixpcm, HelpNamesTheConverterOptions) {
    const RunResult run = korvane::test::Run({ToolPath("fixpcm"), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"-i 16", "-c", "-s", "-le", "-order"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace korvane::test
