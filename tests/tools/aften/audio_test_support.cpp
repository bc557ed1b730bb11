/*
 * Builds test media, runs command lines on files or pipes, and measures what comes out. A channel
 * test makes a source with one known tone per channel, sends it through mencoder and the tool
 * under test, decodes the result with ffmpeg and looks for the dominant tone in each channel. The
 * order of kToneHz ties the first step to the last. Logs of child processes go to unlinked scratch
 * files that are read back only after the child has exited, so no child can block on a log that
 * nobody drains.
 */
#include "audio_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "common/spawn.h"
#include "common/system_helpers.h"

namespace korvane::test {

namespace {

std::vector<std::string> Decoder() {
    return {ToolPath("mencoder"), "-noconfig", "all", "-msglevel", "all=-1", "-really-quiet"};
}

std::string Threads() {
    return "threads=" + std::to_string(ProcessorCount());
}

// A death by signal is reported as a shell does it, 128 plus the number: SIGPIPE (13) gives 141.
// An interrupted wait is retried.
int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An unlinked scratch file that a child writes into.
int ScratchFile() {
    char name[] = "/tmp/korvane-log-XXXXXX";
    const int fd = ::mkostemp(name, O_CLOEXEC);
    ::unlink(name);
    return fd;
}

// The child wrote through the same open file, so the shared offset stands after its output and
// must be rewound before reading.
std::string ReadBackAndClose(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

// For two channels, tones of 500 and 700 Hz become [t0] and [t1], and join makes them the left and
// right of [a]. channels may be 1, 2 or 6: anull takes a single input, and kToneHz has six
// entries.
bool MakeToneSource(const std::string& path, int channels, const std::string& codec,
                    const std::vector<std::string>& codecOptions, int seconds) {
    const std::string d = std::to_string(seconds);
    std::string graph;
    std::string inputs;
    for (int ch = 0; ch < channels; ++ch) {
        graph += "sine=f=" + std::to_string(int(kToneHz[size_t(ch)])) + ":d=" + d +
                 ":sample_rate=48000[t" + std::to_string(ch) + "];";
        inputs += "[t" + std::to_string(ch) + "]";
    }
    if (channels == 6) {
        graph += inputs +
                 "join=inputs=6:channel_layout=5.1(side):"
                 "map=0.0-FL|1.0-FR|2.0-FC|3.0-LFE|4.0-SL|5.0-SR[a]";
    } else if (channels == 2) {
        graph += inputs + "join=inputs=2:channel_layout=stereo[a]";
    } else {
        graph += inputs + "anull[a]";
    }
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=160x120:rate=25:d=" + d,
                                     "-filter_complex",
                                     graph,
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "[a]",
                                     "-c:v",
                                     "mpeg4",
                                     "-c:a",
                                     codec};
    // ffmpeg applies output options to the file named after them, so these go in before path.
    args.insert(args.end(), codecOptions.begin(), codecOptions.end());
    args.push_back(path);
    return Ffmpeg(args);
}

// -noskip and -mc 0 keep mencoder from dropping or repeating data to hold audio and video in step.
// -ovc frameno fills the place of the video codec, whose output rawaudio does not carry.
std::vector<std::string> PcmDecoderForAc3(const std::string& source, int channels) {
    std::vector<std::string> argv = Decoder();
    argv.insert(argv.end(),
                {"-of",     "rawaudio",     "-o",      "-",         "-aid",
                 "0",       "-oac",         "pcm",     "-channels", std::to_string(channels),
                 "-af",     "format=s16le", "-srate",  "48000",     "-lavdopts",
                 Threads(), "-ovc",         "frameno", "-noskip",   "-mc",
                 "0",       source});
    return argv;
}

std::vector<std::string> DtsDecoder(const std::string& source) {
    std::vector<std::string> argv = Decoder();
    argv.insert(argv.end(),
                {"-of", "rawaudio", "-o", "-", "-aid", "0", "-oac", "copy", "-channels", "2",
                 "-lavdopts", Threads(), "-ovc", "frameno", "-noskip", "-mc", "0", source});
    return argv;
}

std::vector<std::string> PcmDecoderForLpcm(const std::string& source, int channels) {
    // After 6 channels and 6 routes come from:to pairs, so 3:2 moves channel 3 to place 2 and 2:5
    // moves channel 2 to place 5. Other channel counts keep their order.
    const std::string map = channels == 6 ? ",channels=6:6:0:0:1:1:3:2:5:3:4:4:2:5" : "";
    std::vector<std::string> argv = Decoder();
    argv.insert(argv.end(), {"-of",       "rawaudio",
                             "-o",        "-",
                             "-aid",      "0",
                             "-oac",      "pcm",
                             "-channels", std::to_string(channels),
                             "-af",       "format=s16le" + map,
                             "-srate",    "48000",
                             "-lavdopts", Threads(),
                             "-ovc",      "frameno",
                             "-noskip",   "-mc",
                             "0",         source});
    return argv;
}

PipeResult RunPipe(const std::vector<std::string>& producer,
                   const std::vector<std::string>& consumer) {
    PipeResult result;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return result;
    }
    const int log = ScratchFile();
    // The parent must close both its ends before it waits: with its write end open the consumer
    // would never see the end of input, and with its read end open a producer whose consumer died
    // would block on a full pipe.
    const pid_t first = SpawnProcess(producer, {-1, pipe[1], -1});
    const pid_t second = SpawnProcess(consumer, {pipe[0], log, log});
    ::close(pipe[0]);
    ::close(pipe[1]);
    result.producerExit = first > 0 ? Wait(first) : -1;
    result.consumerExit = second > 0 ? Wait(second) : -1;
    result.consumerOutput = ReadBackAndClose(log);
    return result;
}

RunResult RunWithFiles(const std::vector<std::string>& argv, const std::string& inPath,
                       const std::string& outPath) {
    RunResult result;
    const int in = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    // There is no O_CREAT, so outPath must already exist, as /dev/null does.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CLOEXEC);
    const int log = ScratchFile();
    const pid_t pid = SpawnProcess(argv, {in, out, log});
    ::close(in);
    ::close(out);
    result.exitCode = pid > 0 ? Wait(pid) : -1;
    result.err = ReadBackAndClose(log);
    return result;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void ExpectRefusal(const std::string& tool, const std::string& outName, const RefusalCase& c) {
    TempDir dir;
    const std::string out = dir.file(outName);
    std::vector<std::string> argv = {ToolPath(tool)};
    for (const std::string& arg : c.args) {
        argv.push_back(arg == "OUT" ? out : arg);
    }
    const std::string in = c.input == "DIR" ? dir.path() : dir.file("in.s16");
    if (c.input != "DIR") {
        WriteFile(in, c.input);
    }
    const RunResult run = RunWithFiles(argv, in, "/dev/null");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(out));
}

std::vector<int16_t> DecodeToS16(const std::string& path, int channels) {
    const std::string raw = path + ".decoded.s16";
    if (!Ffmpeg({"-i", path, "-f", "s16le", "-c:a", "pcm_s16le", "-ac", std::to_string(channels),
                 raw})) {
        return {};
    }
    const std::string bytes = ReadFile(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    // The bytes are taken as they lie, which needs a little-endian host; the division above drops
    // an odd last byte.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

double TonePower(const std::vector<int16_t>& samples, int channels, int channel, double hz,
                 int sampleRate) {
    const size_t frames = samples.size() / size_t(channels);
    const size_t length = size_t(sampleRate);
    // Three seconds at 48 kHz are 144000 frames, so the window runs from 48000 to 96000. In
    // exactly one second a tone of whole hertz makes whole cycles, which keeps it from leaking
    // into the result for another. Shorter input is used whole.
    const size_t start = frames > length ? (frames - length) / 2 : 0;
    const size_t end = frames < start + length ? frames : start + length;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / sampleRate);
    double s1 = 0, s2 = 0;
    for (size_t n = start; n < end; ++n) {
        const double s0 = samples[n * size_t(channels) + size_t(channel)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // This is the squared magnitude, not scaled by length, so only results over equal windows
    // compare.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

Tone DominantTone(const std::vector<int16_t>& samples, int channels, int channel,
                  const std::vector<double>& candidatesHz, int sampleRate) {
    Tone tone;
    // Starting at -1 lets even zero power win: silence gives index 0 and share 0, while an empty
    // candidate list leaves index at -1.
    double best = -1, total = 0;
    for (size_t i = 0; i < candidatesHz.size(); ++i) {
        const double power = TonePower(samples, channels, channel, candidatesHz[i], sampleRate);
        total += power;
        if (power > best) {
            best = power;
            tone.index = int(i);
        }
    }
    tone.share = total > 0 ? best / total : 0;
    return tone;
}

// The uint8_t casts keep bytes from 0x80 up from being sign-extended, and at() throws past the
// end. The bytes 80 BB read as 0xBB80 = 48000.
uint32_t Le16(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes.at(at))) | uint32_t(uint8_t(bytes.at(at + 1))) << 8;
}

uint32_t Le32(const std::string& bytes, size_t at) {
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

}  // namespace korvane::test
