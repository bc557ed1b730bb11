// Films whose pictures do not come at one fixed rate, made here by ffmpeg, through
// `korvane --batch`: the output's picture and sound last what the source's do, as ffprobe reads
// them from the packet times; a download cut off before its end is named.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "batch_ending.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// From the earliest time of a stream's packets to the end of its latest one, by ffprobe.
double StreamLength(const std::string& file, const std::string& stream) {
    std::istringstream lines(
        test::Ffprobe({"-select_streams", stream, "-show_entries", "packet=pts_time,duration_time",
                       "-of", "csv=p=0", file}));
    double first = INFINITY;
    double end = -INFINITY;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (line.empty() || line.starts_with("N/A")) {
            continue;
        }
        const double time = std::atof(line.c_str());
        const double duration =
            comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 1);
        first = std::min(first, time);
        end = std::max(end, time + duration);
    }
    return end > first ? end - first : 0;
}

std::string VideoCodec(const std::string& file) {
    return test::Ffprobe(
        {"-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file});
}

class FrameTimingTest : public ::testing::Test {
  protected:
    FrameTimingTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~FrameTimingTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // A 320x240 test picture at 30 fps thinned by `select` (its times kept) and an AC3 tone.
    bool make(const std::string& name, const std::string& select, int seconds,
              const std::vector<std::string>& codec) {
        std::vector<std::string> args = {
            "-f",        "lavfi",
            "-i",        "testsrc2=size=320x240:rate=30:duration=" + std::to_string(seconds),
            "-f",        "lavfi",
            "-i",        "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
            "-vf",       "select='" + select + "'",
            "-fps_mode", "passthrough",
            "-pix_fmt",  "yuv420p"};
        args.insert(args.end(), codec.begin(), codec.end());
        args.insert(args.end(), {"-c:a", "ac3", "-b:a", "128k", dir_.file("src/" + name)});
        return test::Ffmpeg(args);
    }
    test::RunResult batch(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {test::BinDir() + "/korvane", "--batch", "--temp",
                                         dir_.file("temp"),           "--dest",  dir_.file("dest")};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }
    test::TempDir dir_;
};

const std::vector<std::string> kHevc = {"-c:v",      "libx265",      "-preset",
                                        "ultrafast", "-x265-params", "log-level=error"};
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast"};
// 30 fps for 1.5 s, then every second picture: a phone's 30 then 15 fps.
constexpr const char* kPhone = "if(lt(t,1.5),1,not(mod(n,2)))";
// One picture in 25 lost, as cameras and screen recorders lose them.
constexpr const char* kGappy = "not(eq(mod(n,25),24))";

TEST_F(FrameTimingTest, VariableAndGappyFilmsKeepPictureAndSoundTogether) {
    ASSERT_TRUE(make("phone.mkv", kPhone, 4, kHevc));
    ASSERT_TRUE(make("gappy.mkv", kGappy, 10, kHevc));
    struct Output {
        std::string name;
        std::vector<std::string> settings;
        std::string file;  // the film's file below dest/, from the stem
    };
    const Output outputs[] = {
        {"MPEG-2", {"--set", "vcodec=0"}, ".mpg"},
        {"x264", {"--set", "vcodec=2"}, ".mpg"},
        {"XviD", {"--set", "vcodec=1"}, ".avi"},
        {"AVCHD", {"--set", "outputtype=1"}, "/BDMV/STREAM/00001.m2ts"},
    };
    for (const char* stem : {"phone", "gappy"}) {
        const std::string source = dir_.file(std::string("src/") + stem + ".mkv");
        const double video = StreamLength(source, "v:0");
        const double audio = StreamLength(source, "a:0");
        ASSERT_GT(video, 3.5) << stem;
        for (const Output& o : outputs) {
            SCOPED_TRACE(std::string(stem) + " to " + o.name);
            std::vector<std::string> args = o.settings;
            args.push_back(source);
            const test::RunResult run = batch(args);
            EXPECT_TRUE(test::CompletedWithoutWarnings(run, std::string(stem) + ".mkv"));
            const std::string output = dir_.file(std::string("dest/") + stem + o.file);
            ASSERT_TRUE(fs::exists(output)) << run.out << run.err;
            // Within a picture and 0.1 s of the source, each stream against itself.
            EXPECT_NEAR(StreamLength(output, "v:0"), video, 1 / 29.97 + 0.1);
            EXPECT_NEAR(StreamLength(output, "a:0"), audio, 0.1);
            fs::remove_all(dir_.file(std::string("dest/") + stem +
                                     (o.name == "AVCHD"  ? ""
                                      : o.name == "XviD" ? ".avi"
                                                         : ".mpg")));
        }
    }
}

TEST_F(FrameTimingTest, VariableRateH264IsEncodedAgainNotCopied) {
    ASSERT_TRUE(make("phone.mkv", kPhone, 4, kH264));
    const std::string source = dir_.file("src/phone.mkv");
    const test::RunResult run = batch({"--set", "vcodec=0", source});
    EXPECT_TRUE(test::CompletedWithoutWarnings(run, "phone.mkv"));
    const std::string output = dir_.file("dest/phone.mpg");
    const std::string codec = VideoCodec(output);
    EXPECT_NE(codec.find("mpeg2video"), std::string::npos) << codec;
    EXPECT_EQ(codec.find("h264"), std::string::npos) << codec;
    EXPECT_NEAR(StreamLength(output, "v:0"), StreamLength(source, "v:0"), 1 / 29.97 + 0.1);
}

TEST_F(FrameTimingTest, ACutOffDownloadConvertsWhatItHoldsAndSaysSo) {
    // The first quarter of a 20 s film: its header still declares 20 s.
    ASSERT_TRUE(make("whole.mkv", "1", 20, kH264));
    const std::string whole = test::ReadFile(dir_.file("src/whole.mkv"));
    test::WriteFile(dir_.file("src/cut.mkv"), whole.substr(0, whole.size() / 4));
    const test::RunResult run = batch({dir_.file("src/cut.mkv")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("cut.mkv: Completed (*With Warnings)\n"), std::string::npos) << run.out;
    const size_t said = run.err.find("cut.mkv: the source holds ");
    ASSERT_NE(said, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" s of the 20.0 s it declares", said), std::string::npos) << run.err;
    EXPECT_GT(StreamLength(dir_.file("dest/cut.mpg"), "v:0"), 2);
    EXPECT_TRUE(fs::exists(dir_.file("src/cut.mkv")));
    // The whole film says nothing of the kind.
    const test::RunResult good = batch({dir_.file("src/whole.mkv")});
    EXPECT_TRUE(test::CompletedWithoutWarnings(good, "whole.mkv"));
}

}  // namespace
}  // namespace korvane
