// Every audio form korvane converts, through `korvane --batch` with the real tool kit: sources
// made by ffmpeg with a tone of its own on each channel, the output's audio codec and channel
// count read by ffprobe, every tone found on its own speaker, the output decoded cleanly. Then
// the choice between tracks of the preferred language and of another.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/tools/aften/audio_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// One tone per source channel in 7.1 order (FL FR FC LFE BL BR SL SR); 5.1 uses the first six.
const std::vector<double> kTones = {500, 700, 1100, 60, 1700, 2300, 3100, 3700};

enum class Layout { Stereo, Side51, Back51, Surround71 };

int ChannelsOf(Layout layout) {
    return layout == Layout::Stereo ? 2 : layout == Layout::Surround71 ? 8 : 6;
}

// The filter graph of one audio track: tones first..first+channels, joined into the layout.
std::string ToneGraph(Layout layout, size_t first, const std::string& label) {
    static const std::vector<std::string> k71 = {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"};
    static const std::vector<std::string> kSide = {"FL", "FR", "FC", "LFE", "SL", "SR"};
    const int channels = ChannelsOf(layout);
    const std::string name = layout == Layout::Stereo   ? "stereo"
                             : layout == Layout::Side51 ? "5.1(side)"
                             : layout == Layout::Back51 ? "5.1"
                                                        : "7.1";
    std::string graph, inputs, map;
    for (int c = 0; c < channels; ++c) {
        const std::string pad = label + std::to_string(c);
        graph += "sine=f=" + std::to_string(int(kTones[first + size_t(c)])) +
                 ":d=1.5:sample_rate=48000[" + pad + "];";
        inputs += "[" + pad + "]";
        const std::string position = layout == Layout::Stereo       ? (c == 0 ? "FL" : "FR")
                                     : layout == Layout::Side51     ? kSide[size_t(c)]
                                     : layout == Layout::Surround71 ? k71[size_t(c)]
                                                                    : k71[size_t(c)];
        map += (c ? "|" : "") + std::to_string(c) + ".0-" + position;
    }
    return graph + inputs + "join=inputs=" + std::to_string(channels) + ":channel_layout=" + name +
           ":map=" + map + "[" + label + "]";
}

// A source of 1.5 seconds: small H.264 video (a key frame every 5 frames, so that mencoder's
// demuxer finds one in a short recording) and the given audio tracks.
struct Track {
    Layout layout;
    size_t firstTone;
    std::vector<std::string> codec;  // ffmpeg's output options for this track, stream-free
    std::string language;
};

bool MakeSource(const std::string& path, const std::vector<Track>& tracks) {
    if (tracks.size() > 1) {
        // Encoders of fixed frame sizes cannot share one filter graph: each track is made on
        // its own, then the tracks are put together unchanged.
        std::vector<std::string> args;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const std::string part = path + ".part" + std::to_string(t) + ".mkv";
            if (!MakeSource(part, {tracks[t]})) {
                return false;
            }
            args.insert(args.end(), {"-i", part});
        }
        args.insert(args.end(), {"-map", "0:v"});
        for (size_t t = 0; t < tracks.size(); ++t) {
            args.insert(args.end(), {"-map", std::to_string(t) + ":a"});
            args.insert(args.end(),
                        {"-metadata:s:a:" + std::to_string(t), "language=" + tracks[t].language});
        }
        args.insert(args.end(), {"-c", "copy", path});
        const bool made = test::Ffmpeg(args);
        for (size_t t = 0; t < tracks.size(); ++t) {
            fs::remove(path + ".part" + std::to_string(t) + ".mkv");
        }
        return made;
    }
    std::string graph;
    for (size_t t = 0; t < tracks.size(); ++t) {
        graph += (t ? ";" : "") +
                 ToneGraph(tracks[t].layout, tracks[t].firstTone, "a" + std::to_string(t));
    }
    std::vector<std::string> args = {
        "-f",  "lavfi", "-i", "testsrc=size=320x240:rate=25:d=1.5", "-filter_complex",
        graph, "-map",  "0:v"};
    for (size_t t = 0; t < tracks.size(); ++t) {
        args.insert(args.end(), {"-map", "[a" + std::to_string(t) + "]"});
    }
    args.insert(args.end(),
                {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "5"});
    for (size_t t = 0; t < tracks.size(); ++t) {
        const std::string index = std::to_string(t);
        for (size_t i = 0; i < tracks[t].codec.size(); ++i) {
            // Options come in pairs ("-c:a" "eac3"); the option gets the track's stream index.
            std::string option = tracks[t].codec[i];
            if (option.starts_with("-") && i + 1 < tracks[t].codec.size()) {
                if (option != "-strict") {  // a global option
                    option += (option.find(':') == std::string::npos ? ":a:" : ":") + index;
                }
                args.insert(args.end(), {option, tracks[t].codec[++i]});
            }
        }
        if (!tracks[t].language.empty()) {
            args.insert(args.end(), {"-metadata:s:a:" + index, "language=" + tracks[t].language});
        }
    }
    args.push_back(path);
    return test::Ffmpeg(args);
}

std::string Probe(const std::string& path, const std::string& entry) {
    const std::string out =
        test::Ffprobe({"-select_streams", "a", "-show_entries", "stream=" + entry, path});
    const size_t eq = out.find('=');
    return eq == std::string::npos ? "" : out.substr(eq + 1, out.find('\n') - eq - 1);
}

class AudioFormsTest : public ::testing::Test {
  protected:
    AudioFormsTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~AudioFormsTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    test::RunResult batch(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {test::BinDir() + "/korvane", "--batch", "--temp",
                                         dir_.file("temp"),           "--dest",  dir_.file("dest")};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }

    // The output of one source: Completed, the conversion status seen (or none when empty
    // and `unseen` is), and the output decoded by ffmpeg without a message.
    std::string convert(const std::string& source, const std::vector<std::string>& sets,
                        const std::string& status) {
        std::vector<std::string> args = sets;
        args.push_back(source);
        const test::RunResult run = batch(args);
        const std::string name = fs::path(source).filename().string();
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(name + ": Completed\n"), std::string::npos) << run.out;
        if (!status.empty()) {
            EXPECT_NE(run.out.find(name + ": " + status + "\n"), std::string::npos) << run.out;
        }
        log_ = run.out;
        const std::string output = dir_.file("dest/" + fs::path(source).stem().string() + ".mpg");
        const test::RunResult decode =
            test::Run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", output,
                       "-map", "0:a", "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.err, "");
        EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
        return output;
    }

    test::TempDir dir_;
    std::string log_;
};

// The expected tones of each output channel (indices into kTones) for a source layout.
std::vector<std::vector<size_t>> Speakers(Layout layout, size_t first) {
    switch (layout) {
        case Layout::Stereo:
            return {{first}, {first + 1}};
        case Layout::Side51:
        case Layout::Back51:
            return {{first}, {first + 1}, {first + 2}, {first + 3}, {first + 4}, {first + 5}};
        case Layout::Surround71:
            // Each surround takes the back and the side channel of its side.
            return {{0}, {1}, {2}, {3}, {4, 6}, {5, 7}};
    }
    return {};
}

// Every output channel carries its own tones and next to nothing of the others.
void ExpectSpeakers(const std::string& output, int channels,
                    const std::vector<std::vector<size_t>>& speakers) {
    const std::vector<int16_t> samples = test::DecodeToS16(output, channels);
    ASSERT_FALSE(samples.empty());
    for (int ch = 0; ch < channels; ++ch) {
        double own = 0, all = 0;
        std::string powers;
        for (size_t tone = 0; tone < kTones.size(); ++tone) {
            const double power = test::TonePower(samples, channels, ch, kTones[tone]);
            all += power;
            const auto& mine = speakers[size_t(ch)];
            if (std::find(mine.begin(), mine.end(), tone) != mine.end()) {
                own += power;
                // A folded surround carries both its tones, neither lost.
                EXPECT_GT(power, 0) << "channel " << ch << " tone " << kTones[tone];
            }
            powers += std::to_string(int(kTones[tone])) + ":" + std::to_string(power) + " ";
        }
        ASSERT_GT(all, 0) << "channel " << ch << " is silent";
        EXPECT_GT(own / all, 0.9) << "channel " << ch << ": " << powers;
        if (speakers[size_t(ch)].size() == 2) {
            const double a =
                test::TonePower(samples, channels, ch, kTones[speakers[size_t(ch)][0]]);
            const double b =
                test::TonePower(samples, channels, ch, kTones[speakers[size_t(ch)][1]]);
            EXPECT_GT(std::min(a, b) / std::max(a, b), 0.25) << "channel " << ch << ": " << powers;
        }
    }
}

struct FormCase {
    std::string name;  // also the source's name; ".ts" sources are recordings
    Layout layout;
    std::vector<std::string> codec;
    std::vector<std::string> sets;
    std::string status;
    std::string outCodec;
    int outChannels;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioForms : public AudioFormsTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(AudioForms, ConvertedWithEveryToneOnItsSpeaker) {
    const FormCase& c = GetParam();
    const std::string source = dir_.file("src/" + c.name);
    ASSERT_TRUE(MakeSource(source, {{c.layout, 0, c.codec, ""}}));
    const std::string output = convert(source, c.sets, c.status);
    EXPECT_EQ(Probe(output, "codec_name"), c.outCodec);
    EXPECT_EQ(Probe(output, "channels"), std::to_string(c.outChannels));
    ExpectSpeakers(output, c.outChannels, Speakers(c.layout, 0));
}

const std::vector<std::string> kLpcm = {"--set", "usepcm=1"};
const std::vector<std::string> kDtsConverted = {"--set", "nodtsinpcm=1"};

INSTANTIATE_TEST_SUITE_P(
    Forms, AudioForms,
    ::testing::Values(
        FormCase{"eac3.mkv", Layout::Side51, {"-c:a", "eac3"}, {}, "E-AC3 to AC3", "ac3", 6},
        FormCase{"truehd.mkv",
                 Layout::Side51,
                 {"-c:a", "truehd", "-strict", "-2"},
                 {},
                 "TRUEHD to AC3",
                 "ac3",
                 6},
        FormCase{"flac.mkv", Layout::Side51, {"-c:a", "flac"}, {}, "FLAC to AC3", "ac3", 6},
        FormCase{"flac_lpcm.mkv",
                 Layout::Side51,
                 {"-c:a", "flac"},
                 kLpcm,
                 "FLAC to LPCM",
                 "pcm_bluray",
                 6},
        FormCase{"opus.mkv",
                 Layout::Back51,
                 {"-c:a", "libopus", "-mapping_family", "1"},
                 {},
                 "OPUS to AC3",
                 "ac3",
                 6},
        FormCase{
            "pcm_s16le.mkv", Layout::Side51, {"-c:a", "pcm_s16le"}, {}, "PCM to AC3", "ac3", 6},
        FormCase{
            "pcm_s24le.mkv", Layout::Stereo, {"-c:a", "pcm_s24le"}, {}, "PCM to AC3", "ac3", 2},
        FormCase{
            "pcm_f32le.mkv", Layout::Side51, {"-c:a", "pcm_f32le"}, {}, "PCM to AC3", "ac3", 6},
        FormCase{
            "pcm_s16be.mkv", Layout::Stereo, {"-c:a", "pcm_s16be"}, {}, "PCM to AC3", "ac3", 2},
        FormCase{"mp2.mkv", Layout::Stereo, {"-c:a", "mp2"}, {}, "MP2 to AC3", "ac3", 2},
        FormCase{"dts.mkv",
                 Layout::Side51,
                 {"-c:a", "dca", "-strict", "-2"},
                 kDtsConverted,
                 "DTS to AC3",
                 "ac3",
                 6},
        FormCase{
            "pcm71.mkv", Layout::Surround71, {"-c:a", "pcm_s16le"}, {}, "PCM to AC3", "ac3", 6},
        FormCase{"flac71_lpcm.mkv",
                 Layout::Surround71,
                 {"-c:a", "flac"},
                 kLpcm,
                 "FLAC to LPCM",
                 "pcm_bluray",
                 6},
        FormCase{"eac3.ts", Layout::Side51, {"-c:a", "eac3"}, {}, "E-AC3 to AC3", "ac3", 6},
        FormCase{"aac.ts", Layout::Stereo, {"-c:a", "aac"}, {}, "AAC to AC3", "ac3", 2},
        FormCase{"mp2.ts", Layout::Stereo, {"-c:a", "mp2"}, {}, "MP2 to AC3", "ac3", 2}),
    [](const ::testing::TestParamInfo<FormCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Two tracks: which one the output carries, told by its tones.
struct LanguageCase {
    std::string name;
    std::vector<Track> tracks;
    size_t chosen;       // index of the track the output must carry
    std::string status;  // the conversion status expected, "" for a copy
};

class LanguageChoice : public AudioFormsTest, public ::testing::WithParamInterface<LanguageCase> {};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(LanguageChoice, ThePreferredLanguageWinsAndACopyWithinIt) {
    const LanguageCase& c = GetParam();
    const std::string source = dir_.file("src/" + c.name + ".mkv");
    ASSERT_TRUE(MakeSource(source, c.tracks));
    const std::string output = convert(source, {"--set", "audlang=109"}, c.status);
    EXPECT_EQ(Probe(output, "codec_name"), "ac3");
    EXPECT_EQ(Probe(output, "channels"), "2");
    if (c.status.empty()) {
        // Copied: no conversion ran and the track keeps its own bit rate.
        EXPECT_EQ(log_.find(" to AC3\n"), std::string::npos) << log_;
        EXPECT_EQ(Probe(output, "bit_rate"), "160000");
    }
    const Track& chosen = c.tracks[c.chosen];
    ExpectSpeakers(output, 2, Speakers(chosen.layout, chosen.firstTone));
}

const std::vector<std::string> kEac3 = {"-c:a", "eac3", "-b:a", "192k"};
const std::vector<std::string> kAc3 = {"-c:a", "ac3", "-b:a", "160k"};
const std::vector<std::string> kTrueHd = {"-c:a", "truehd", "-strict", "-2"};

INSTANTIATE_TEST_SUITE_P(
    Language, LanguageChoice,
    ::testing::Values(
        LanguageCase{"english_eac3_first",
                     {{Layout::Stereo, 0, kEac3, "eng"}, {Layout::Stereo, 4, kAc3, "ger"}},
                     0,
                     "E-AC3 to AC3"},
        LanguageCase{"german_ac3_first",
                     {{Layout::Stereo, 4, kAc3, "ger"}, {Layout::Stereo, 0, kEac3, "eng"}},
                     1,
                     "E-AC3 to AC3"},
        LanguageCase{"english_ac3_before_truehd",
                     {{Layout::Stereo, 0, kAc3, "eng"}, {Layout::Stereo, 4, kTrueHd, "eng"}},
                     0,
                     ""},
        LanguageCase{"english_truehd_before_ac3",
                     {{Layout::Stereo, 4, kTrueHd, "eng"}, {Layout::Stereo, 0, kAc3, "eng"}},
                     1,
                     ""}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
