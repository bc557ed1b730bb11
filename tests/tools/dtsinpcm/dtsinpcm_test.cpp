// dtsinpcm fed by the real mencoder exactly as the converter pipes them. The bursts are read
// back by hand and by ffmpeg's IEC 61937 reader and compared with the DTS frames of the source.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio_test_support.h"
#include "test_support.h"

namespace korvane::test {
namespace {

constexpr size_t kPeriod = 512 * 4;  // ffmpeg's DTS encoder writes 512-sample frames

std::vector<std::string> Dtsinpcm(const std::string& out, const std::string& kbps) {
    return {ToolPath("dtsinpcm"), "-", out, "-b", kbps};
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string DataChunk(const std::string& wav) {
    const size_t at = wav.find("data");
    return at == std::string::npos ? std::string() : wav.substr(at + 8);
}

// Swaps the bytes of every 16-bit word: DTS words are big-endian, PCM samples little-endian.
std::string SwapWords(const std::string& bytes) {
    std::string out = bytes;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        std::swap(out[i], out[i + 1]);
    }
    return out;
}

struct Bursts {
    std::string payloads;  // every burst's payload, back in DTS byte order, one after another
    size_t count = 0;
    std::string problem;  // the first burst that breaks IEC 61937-5, empty when none does
};

// Reads one burst per repetition period: Pa, Pb, Pc (data type 11, DTS type I), Pd (payload
// bits), the payload, zero stuffing.
Bursts ReadBursts(const std::string& data) {
    Bursts bursts;
    for (size_t at = 0; at + kPeriod <= data.size(); at += kPeriod, ++bursts.count) {
        const std::string where = "burst at " + std::to_string(at) + ": ";
        if (Le16(data, at) != 0xF872 || Le16(data, at + 2) != 0x4E1F) {
            bursts.problem = where + "no Pa/Pb";
            return bursts;
        }
        if (Le16(data, at + 4) != 11) {
            bursts.problem = where + "Pc " + std::to_string(Le16(data, at + 4));
            return bursts;
        }
        const size_t bytes = Le16(data, at + 6) / 8;
        const size_t padded = (bytes + 1) & ~size_t(1);
        if (8 + padded > kPeriod) {
            bursts.problem = where + "Pd too large";
            return bursts;
        }
        bursts.payloads += SwapWords(data.substr(at + 8, padded)).substr(0, bytes);
        if (data.find_first_not_of('\0', at + 8 + padded) < at + kPeriod) {
            bursts.problem = where + "stuffing is not zero";
            return bursts;
        }
    }
    if (data.size() % kPeriod != 0) {
        bursts.problem = "data does not end on a burst";
    }
    return bursts;
}

struct RateCase {
    const char* name;
    std::string rate;  // ffmpeg's -b:a for the DTS source
    std::string kbps;  // what the converter passes after -b
    bool bare;         // frames of 2048 bytes fill their period: no room for a preamble
    bool warns;        // -b disagrees with the stream
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class DtsinpcmFromMencoder : public ::testing::TestWithParam<RateCase> {};

TEST_P(DtsinpcmFromMencoder, BurstsCarryTheSourceFramesByteForByte) {
    const RateCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.mkv");
    const std::string reference = dir.file("source.dts");
    const std::string lpcm = dir.file("job.lpcm");
    ASSERT_TRUE(MakeToneSource(source, 6, "dca", {"-strict", "-2", "-b:a", c.rate}));
    ASSERT_TRUE(Ffmpeg({"-i", source, "-map", "0:a", "-c", "copy", "-f", "dts", reference}));
    const std::string frames = ReadFile(reference);
    ASSERT_GT(frames.size(), 100000u);

    const PipeResult run = RunPipe(DtsDecoder(source), Dtsinpcm(lpcm, c.kbps));
    ASSERT_EQ(run.producerExit, 0);
    ASSERT_EQ(run.consumerExit, 0) << run.consumerOutput;
    EXPECT_EQ(run.consumerOutput.find("not the " + c.kbps + " of -b") != std::string::npos, c.warns)
        << run.consumerOutput;

    const std::string wav = ReadFile(lpcm);
    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le16(wav, 22), 2u);
    EXPECT_EQ(Le32(wav, 24), 48000u);
    EXPECT_EQ(Le16(wav, 34), 16u);
    const std::string data = DataChunk(wav);
    if (c.bare) {
        EXPECT_TRUE(data == SwapWords(frames)) << "bare frames, word for word";
    } else {
        const Bursts bursts = ReadBursts(data);
        EXPECT_EQ(bursts.problem, "");
        EXPECT_EQ(bursts.count * kPeriod, data.size());
        EXPECT_TRUE(bursts.payloads == frames) << "payloads differ from the source frames";

        // ffmpeg's own IEC 61937 reader finds the same frames.
        const std::string back = dir.file("back.dts");
        ASSERT_TRUE(Ffmpeg({"-i", lpcm, "-c", "copy", "-f", "dts", back}));
        EXPECT_TRUE(ReadFile(back) == frames);
    }
    // A receiver's view: the PCM decodes as DTS, whole.
    EXPECT_EQ(Ffprobe({"-show_entries", "stream=codec_name", lpcm}), "codec_name=dts\n");
    EXPECT_TRUE(Ffmpeg({"-i", lpcm, "-f", "null", "-"}));
}

INSTANTIATE_TEST_SUITE_P(Rates, DtsinpcmFromMencoder,
                         ::testing::Values(RateCase{"Rate768", "768k", "768", false, false},
                                           RateCase{"Rate1509", "1509750", "1536", false, false},
                                           RateCase{"Rate1536Bare", "1536k", "1536", true, false},
                                           RateCase{"DeclaredRateDiffers", "768k", "1536", false,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes a DTS-HD extension substream header (ETSI TS 102 114, 7.4.1) of `bytes` bytes in all,
// with a short header, filled with core sync words that must not be taken for frames.
std::string FakeSubstream(size_t bytes) {
    std::string out = "\x64\x58\x20\x25";
    out += '\0';  // UserDefinedBits
    // nExtSSIndex 2 bits, bHeaderSizeType 1 bit (0), nuExtSSHeaderSize 8, nuExtSSFsize 16.
    const uint32_t fields = (uint32_t(15) << 16 | uint32_t(bytes - 1)) << 5;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += char((fields >> shift) & 0xFF);
    }
    while (out.size() < bytes) {
        out += std::string("\x7F\xFE\x80\x01", 4).substr(0, bytes - out.size());
    }
    return out;
}

// Only the core goes into the bursts: extension substreams are stepped over whole, and data
// that is no frame is passed over with a note.
TEST(Dtsinpcm, KeepsTheCoreOfDtsHdAndSkipsJunk) {
    TempDir dir;
    const std::string reference = dir.file("core.dts");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2:sample_rate=48000", "-ac", "2", "-c:a",
                        "dca", "-strict", "-2", "-b:a", "768k", "-f", "dts", reference}));
    const std::string core = ReadFile(reference);
    const size_t frameBytes = 1024;  // 768 kbit/s, 512 samples at 48 kHz
    ASSERT_EQ(core.size() % frameBytes, 0u);

    std::string stream(100, '\x55');
    for (size_t at = 0; at < core.size(); at += frameBytes) {
        stream += core.substr(at, frameBytes) + FakeSubstream(300 + at % 7 * 2);
    }
    const std::string lpcm = dir.file("job.lpcm");
    const RunResult run =
        korvane::test::Run({ToolPath("dtsinpcm"), "-", lpcm, "-b", "768"}, stream);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("passed over 100 bytes"), std::string::npos) << run.err;
    const Bursts bursts = ReadBursts(DataChunk(ReadFile(lpcm)));
    EXPECT_EQ(bursts.problem, "");
    EXPECT_EQ(bursts.count, core.size() / frameBytes);
    EXPECT_TRUE(bursts.payloads == core);
}

struct Failure {
    const char* name;
    std::string (*input)();  // makes standard input when the test runs
    std::string message;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

std::string DtsFrames(const std::string& sampleRate, int seconds) {
    TempDir dir;
    const std::string path = dir.file("s.dts");
    Ffmpeg({"-f", "lavfi", "-i",
            "sine=f=440:d=" + std::to_string(seconds) + ":sample_rate=" + sampleRate, "-ac", "2",
            "-c:a", "dca", "-strict", "-2", "-b:a", "768k", "-f", "dts", path});
    return ReadFile(path);
}

class DtsinpcmRefuses : public ::testing::TestWithParam<Failure> {};

// The output is removed on failure, also when it has already grown on disk (ten seconds of
// bursts are far more than one write block).
TEST_P(DtsinpcmRefuses, WithAMessageAndNoOutput) {
    const Failure& f = GetParam();
    TempDir dir;
    const std::string out = dir.file("job.lpcm");
    const std::string in = dir.file("in.dts");
    WriteFile(in, f.input());
    const RunResult run =
        RunWithFiles({ToolPath("dtsinpcm"), "-", out, "-b", "768"}, in, "/dev/null");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DtsinpcmRefuses,
    ::testing::Values(
        Failure{"EmptyInput", [] { return std::string(); }, "no DTS frames on standard input"},
        Failure{"NotDts", [] { return std::string(100000, '\x42'); }, "no DTS frames"},
        Failure{"FourteenBitAfterTenSeconds",
                [] {
                    return DtsFrames("48000", 10) + std::string("\x1F\xFF\xE8\x00\x07\xF0", 6) +
                           std::string(2000, '\0');
                },
                "14-bit"},
        Failure{"Sampled44100", [] { return DtsFrames("44100", 1); }, "44100 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dtsinpcm, RefusesBadArgumentsAndAFullDisk) {
    TempDir dir;
    const std::string in = dir.file("in.dts");
    WriteFile(in, DtsFrames("48000", 1));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-", dir.file("a.lpcm"), "-b", "fast"}, "-b"},
        {{"-", dir.file("a.lpcm"), "-x"}, "unknown option -x"},
        {{"-"}, "expected INPUT and OUTPUT"},
        {{"-", "/dev/full", "-b", "768"}, "No space left on device"},
        {{"-", dir.file("missing/a.lpcm"), "-b", "768"}, "cannot create"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ToolPath("dtsinpcm")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // From a file: a tool that refuses its arguments reads nothing, and a pipe would break.
        const RunResult run = RunWithFiles(argv, in, "/dev/null");
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(Exists(dir.file("a.lpcm")));
    EXPECT_TRUE(Exists("/dev/full"));
}

TEST(Dtsinpcm, HelpNamesTheConverterOptions) {
    const RunResult run = korvane::test::Run({ToolPath("dtsinpcm"), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("-b KBPS"), std::string::npos);
    EXPECT_NE(run.out.find("IEC 61937"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
