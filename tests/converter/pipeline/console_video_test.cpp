// Films the console cannot decode, made here by ffmpeg, through `korvane --batch`: each ends
// as a video the console plays (H.264 High or MPEG-2 at most level 4.1, 8-bit 4:2:0, at most
// 1920x1080, at a rate it takes), read back by ffprobe and decoded whole by ffmpeg.

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "batch_ending.h"
#include "hdr_film.h"
#include "test_support.h"
#include "yuv_patch.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct Source {
    std::string name;                // the MKV or TS made
    std::vector<std::string> video;  // ffmpeg's input and video encoder options
    std::string format;              // "matroska" or "mpegts"
};

// Every source is one second (or less) of a test picture and an AC3 tone.
bool Make(const std::string& path, const Source& s) {
    // The picture's input (its first four words), the tone's, then the encoders.
    std::vector<std::string> args(s.video.begin(), s.video.begin() + 4);
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"});
    args.insert(args.end(), s.video.begin() + 4, s.video.end());
    args.insert(args.end(), {"-c:a", "ac3", "-b:a", "128k", "-shortest", "-f", s.format, path});
    return test::Ffmpeg(args);
}

std::vector<std::string> Picture(const std::string& size, const std::string& rate,
                                 const std::string& duration = "1") {
    return {"-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + duration};
}

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const std::vector<std::string> kX265 = {"-c:v",      "libx265",      "-preset",
                                        "ultrafast", "-x265-params", "log-level=error"};

std::map<std::string, std::string> VideoOf(const std::string& file) {
    const std::string text = test::Ffprobe(
        {"-select_streams", "v:0", "-of", "default=noprint_wrappers=1", "-show_entries",
         "stream=codec_name,profile,level,pix_fmt,width,height,r_frame_rate", file});
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        if (const size_t eq = line.find('='); eq != std::string::npos) {
            fields.try_emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        start = end + 1;
    }
    return fields;
}

double RateOf(const std::string& fraction) {
    const size_t slash = fraction.find('/');
    const double num = std::atof(fraction.substr(0, slash).c_str());
    const double den = slash == std::string::npos ? 1 : std::atof(fraction.c_str() + slash + 1);
    return den > 0 ? num / den : 0;
}

class ConsoleVideoTest : public ::testing::Test {
  protected:
    ConsoleVideoTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("config").c_str(), 1);
    }
    ~ConsoleVideoTest() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }

    test::RunResult batch(const std::vector<std::string>& sets, const std::string& file) {
        std::vector<std::string> argv = {test::BinDir() + "/korvane", "--batch", "--temp",
                                         dir_.file("temp"),           "--dest",  dir_.file("dest")};
        for (const std::string& set : sets) {
            argv.insert(argv.end(), {"--set", set});
        }
        argv.push_back(file);
        return test::Run(argv);
    }

    test::TempDir dir_;
};

// What the console plays: H.264 High (or MPEG-2 Main) at most level 4.1, 8-bit 4:2:0, at
// most 1920x1080, at most 30 fps above 720 lines and 60 at 720 or fewer; decoded cleanly.
void ExpectPlayable(const std::string& output, const std::string& codec) {
    SCOPED_TRACE(output);
    std::map<std::string, std::string> v = VideoOf(output);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["codec_name"], codec);
    if (codec == "h264") {
        // A copied film keeps its own profile, which may be a lesser one.
        EXPECT_TRUE(v["profile"] == "High" || v["profile"] == "Main" ||
                    v["profile"] == "Constrained Baseline")
            << v["profile"];
        EXPECT_LE(std::atoi(v["level"].c_str()), 41);
    } else {
        EXPECT_EQ(v["profile"], "Main");
    }
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    const int width = std::atoi(v["width"].c_str());
    const int height = std::atoi(v["height"].c_str());
    EXPECT_LE(width, 1920);
    EXPECT_LE(height, 1080);
    EXPECT_LE(RateOf(v["r_frame_rate"]), height > 720 ? 30.01 : 60.01) << v["r_frame_rate"];
    const test::RunResult decode = test::Run(
        {"/usr/bin/ffmpeg", "-hide_banner", "-v", "error", "-i", output, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
}

TEST_F(ConsoleVideoTest, EveryFilmEndsAsOneTheConsolePlays) {
    struct Case {
        Source source;
        std::string reason;  // the Transcode column's reason, "" for a copy
        std::string size;    // "WxH" the output must have, "" for any
        std::string rate;    // r_frame_rate the output must have, "" for any
        // What the output check warns of, "" for a clean end: a slow film keeps its own rate.
        std::string warning{};
    };
    const std::string qvga = "320x240";
    const std::vector<Case> cases = {
        {{"hevc8.mkv", With(Picture(qvga, "24"), kX265), "matroska"}, "CODEC", qvga, "24/1"},
        {{"hevc10.mkv", With(Picture(qvga, "24"), With(kX265, {"-pix_fmt", "yuv420p10le"})),
          "matroska"},
         "10BIT",
         qvga,
         "24/1"},
        {{"av1.mkv",
          With(Picture(qvga, "24"),
               {"-c:v", "libaom-av1", "-cpu-used", "8", "-pix_fmt", "yuv420p10le"}),
          "matroska"},
         "10BIT",
         qvga,
         ""},
        {{"vp9.mkv", With(Picture(qvga, "24"), {"-c:v", "libvpx-vp9", "-deadline", "realtime"}),
          "matroska"},
         "CODEC",
         qvga,
         ""},
        {{"vp8.mkv", With(Picture(qvga, "24"), {"-c:v", "libvpx", "-deadline", "realtime"}),
          "matroska"},
         "CODEC",
         qvga,
         "24/1"},
        {{"asp.mkv", With(Picture(qvga, "25"), {"-c:v", "mpeg4"}), "matroska"},
         "CODEC",
         qvga,
         "25/1"},
        {{"high10.mkv",
          With(Picture(qvga, "25"), {"-c:v", "libx264", "-preset", "ultrafast", "-profile:v",
                                     "high10", "-pix_fmt", "yuv420p10le"}),
          "matroska"},
         "10BIT",
         qvga,
         "25/1"},
        {{"uhd.mkv",
          With(Picture("3840x2160", "10", "0.5"), {"-c:v", "libx264", "-preset", "ultrafast"}),
          "matroska"},
         "SIZE",
         "1920x1080",
         // 10 fps is no rate the console takes: the nearest one, pictures repeated.
         "24000/1001"},
        {{"fast1080.mkv",
          With(Picture("1920x1080", "60000/1001", "0.5"),
               {"-c:v", "libx264", "-preset", "ultrafast"}),
          "matroska"},
         "FPS",
         "1280x720",
         "60000/1001"},
        {{"fast720.mkv",
          With(Picture("1280x720", "60000/1001", "0.5"),
               {"-c:v", "libx264", "-preset", "ultrafast"}),
          "matroska"},
         "",
         "1280x720",
         "60000/1001"},
        {{"hevc.ts", With(Picture(qvga, "25"), kX265), "mpegts"}, "CODEC", qvga, "25/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.name);
        const std::string source = dir_.file("src/" + c.source.name);
        ASSERT_TRUE(Make(source, c.source));
        const test::RunResult r = batch({"vcodec=2"}, source);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        if (c.warning.empty()) {
            EXPECT_TRUE(test::CompletedWithoutWarnings(r, c.source.name));
        } else {
            EXPECT_NE(r.out.find(c.source.name + ": Completed (*With Warnings)\n"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.err.find("korvane: " + c.source.name + ": " + c.warning + "\n"),
                      std::string::npos)
                << r.err;
        }
        const bool copied = c.reason.empty();
        EXPECT_EQ(r.out.find(c.source.name + ": Transcoding Video\n") == std::string::npos, copied)
            << r.out;
        const std::string stem = c.source.name.substr(0, c.source.name.rfind('.'));
        const std::string output = dir_.file("dest/" + stem + ".mpg");
        ExpectPlayable(output, "h264");
        const std::map<std::string, std::string> v = VideoOf(output);
        if (!c.size.empty()) {
            EXPECT_EQ(v.at("width") + "x" + v.at("height"), c.size);
        }
        if (!c.rate.empty()) {
            EXPECT_EQ(v.at("r_frame_rate"), c.rate);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

// With "Never" such a film is refused with its reason, and nothing is written.
TEST_F(ConsoleVideoTest, NeverTranscodingRefusesWhatTheConsoleCannotPlay) {
    const struct {
        Source source;
        std::string status;
    } cases[] = {
        {{"hevc.mkv", With(Picture("320x240", "24"), kX265), "matroska"},
         "Transcoding Required: Video Codec mpegh/iso/hevc"},
        {{"high10.mkv",
          With(Picture("320x240", "25"), {"-c:v", "libx264", "-preset", "ultrafast", "-profile:v",
                                          "high10", "-pix_fmt", "yuv420p10le"}),
          "matroska"},
         "Transcoding Required: 10-bit Video"},
        {{"hevc.ts", With(Picture("320x240", "25"), kX265), "mpegts"},
         "Transcoding Required: Video Codec mpegh/iso/hevc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.name);
        const std::string source = dir_.file("src/" + c.source.name);
        ASSERT_TRUE(Make(source, c.source));
        const test::RunResult r = batch({"transcode=2"}, source);
        EXPECT_NE(r.out.find(c.source.name + ": " + c.status), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
}

// An AVCHD - USB tree of a 4K HEVC film and of a 1080p59.94 one: the film's clip plays.
TEST_F(ConsoleVideoTest, AvchdTreesOfFilmsTheConsoleCannotPlay) {
    const Source sources[] = {
        {"uhd-hevc.mkv", With(Picture("3840x2160", "24000/1001", "0.5"), kX265), "matroska"},
        {"fast.mkv",
         With(Picture("1920x1080", "60000/1001", "0.5"),
              {"-c:v", "libx264", "-preset", "ultrafast"}),
         "matroska"},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string source = dir_.file("src/" + s.name);
        ASSERT_TRUE(Make(source, s));
        const test::RunResult r = batch({"vcodec=2", "outputtype=2"}, source);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, s.name));
        std::string clip;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.file("dest"))) {
            if (entry.path().filename() == "00001.m2ts" || entry.path().extension() == ".MTS") {
                clip = entry.path().string();
            }
        }
        ASSERT_FALSE(clip.empty());
        ExpectPlayable(clip, "h264");
        fs::remove_all(dir_.file("dest"));
        fs::create_directories(dir_.file("dest"));
    }
}

// The mean Y, U and V of a 60x60 square at (x, y) of the picture at 0.5 s (its 13th).
std::string PatchOf(const std::string& file, int x, int y) {
    return test::PatchOf(file, 12, x, y, 60);
}

using test::ExpectNearPatch;

// An HDR10 film (PQ, BT.2020, 10-bit HEVC) of a grey and a red patch comes out with the patches'
// SDR values, described as BT.709, from each codec that goes into a TS file.
TEST_F(ConsoleVideoTest, HdrFilmsAreToneMappedToSdr) {
    const std::string picture =
        "color=c=0x808080:size=320x240:rate=25:duration=1,format=yuv420p,"
        "drawbox=x=160:y=0:w=160:h=240:color=0xB04030:t=fill";
    const std::string sdr = dir_.file("sdr.mkv");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", picture, "-c:v", "ffv1", sdr}));
    const Source hdr = {"hdr10.mkv",
                        With({"-f", "lavfi", "-i", picture + test::HdrGrading("smpte2084")},
                             test::HdrEncoding("smpte2084")),
                        "matroska"};
    const std::string source = dir_.file("src/hdr10.mkv");
    ASSERT_TRUE(Make(source, hdr));
    for (const auto& [vcodec, codec] : {std::pair{"2", "h264"}, std::pair{"0", "mpeg2video"}}) {
        SCOPED_TRACE(codec);
        const test::RunResult r = batch({std::string("vcodec=") + vcodec}, source);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, "hdr10.mkv"));
        const std::string output = dir_.file("dest/hdr10.mpg");
        ExpectPlayable(output, codec);
        // The stream's description, as ffprobe prints it in the program and on its own.
        const std::string tags =
            test::Ffprobe({"-select_streams", "v", "-show_entries",
                           "stream=color_space,color_transfer,color_primaries", output});
        EXPECT_EQ(tags,
                  "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n"
                  "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n");
        ExpectNearPatch(PatchOf(output, 50, 90), PatchOf(sdr, 50, 90));
        ExpectNearPatch(PatchOf(output, 210, 90), PatchOf(sdr, 210, 90));
        fs::remove(output);
    }
}

// An AVCHD tree holds 23.976, 24, 25 and 29.97 fps at 1080 lines, 50 and 59.94 too at 720: a
// film at 30 or 60 fps gets the nearest of them and keeps its length; libbluray reads the tree
// and names that rate.
TEST_F(ConsoleVideoTest, AvchdTreesGetARateTheFormatHolds) {
    const struct {
        Source source;
        std::string size, rate, libbluray;
    } cases[] = {
        {{"p30.mkv", With(Picture("1920x1080", "30"), {"-c:v", "libx264", "-preset", "ultrafast"}),
          "matroska"},
         "1920x1080",
         "30000/1001",
         "29.97 Hz"},
        {{"p60.mkv", With(Picture("1280x720", "60"), {"-c:v", "libx264", "-preset", "ultrafast"}),
          "matroska"},
         "1280x720",
         "60000/1001",
         "59.94 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.name);
        const std::string source = dir_.file("src/" + c.source.name);
        ASSERT_TRUE(Make(source, c.source));
        const test::RunResult r = batch({"vcodec=2", "outputtype=1"}, source);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, c.source.name));
        const std::string tree = dir_.file("dest/" + c.source.name.substr(0, 3));
        const test::RunResult info = test::Run({"/usr/bin/bd_info", tree});
        EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
        EXPECT_NE(info.out.find("frame rate              : " + c.libbluray), std::string::npos)
            << info.out;
        const test::RunResult titles = test::Run({"/usr/bin/bd_list_titles", "-a", "-l", tree});
        EXPECT_NE(titles.out.find("(playlist: 00000.mpls)"), std::string::npos) << titles.out;
        const std::string clip = tree + "/BDMV/STREAM/00001.m2ts";
        ExpectPlayable(clip, "h264");
        const std::map<std::string, std::string> v = VideoOf(clip);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.at("width") + "x" + v.at("height"), c.size);
        EXPECT_EQ(v.at("r_frame_rate"), c.rate);
        // Pictures were dropped, not the film slowed down: it lasts its second.
        const double duration = std::atof(
            test::Ffprobe({"-show_entries", "format=duration", "-of", "csv=p=0", clip}).c_str());
        EXPECT_NEAR(duration, 1.0, 0.1);
        fs::remove_all(dir_.file("dest"));
        fs::create_directories(dir_.file("dest"));
    }
}

}  // namespace
}  // namespace korvane
