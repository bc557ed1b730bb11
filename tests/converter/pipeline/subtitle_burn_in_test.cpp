// Subtitles burnt into a single output file, through `korvane --batch` with the real tool kit:
// a PGS track drawn from text by the multiplexer's own .sup writer, a VobSub track made from it
// by ffmpeg's dvdsub encoder, and a styled ASS script, each with a dark still film made by
// ffmpeg. The output's frames are decoded by ffmpeg and their pixels counted.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "lit_pixels.h"
#include "picture_cue.h"
#include "test_media.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The output's picture at `seconds` from its start, in "gray" (a byte per pixel) or "rgb24".
std::string Frame(const std::string& output, double seconds, const std::string& scratch,
                  const std::string& format = "gray") {
    fs::remove(scratch);
    EXPECT_TRUE(test::Ffmpeg({"-i", output, "-ss", std::to_string(seconds), "-frames:v", "1", "-f",
                              "rawvideo", "-pix_fmt", format, scratch}));
    return test::ReadFile(scratch);
}

// Pixels far brighter than the dark film: the subtitle's white letters.
test::Lit LitPixels(const std::string& frame) {
    return test::LitPixels(frame, kWidth);
}

class SubtitleBurnInTest : public ::testing::Test {
  protected:
    SubtitleBurnInTest() {
        for (const char* folder : {"src", "dest", "temp", "config", "state"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    }
    ~SubtitleBurnInTest() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }
    // 3.5 s of a still dark picture; the cues are shown from 1.5 s to 3.0 s.
    std::string makeFilm() {
        const std::string film = dir_.file("film.mkv");
        EXPECT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i",
                                  "color=c=0x202020:size=1280x720:rate=24000/1001:duration=3.5",
                                  "-f", "lavfi", "-i", "sine=duration=3.5", "-pix_fmt", "yuv420p",
                                  "-c:v", "libx264", "-preset", "ultrafast",
                                  // A still picture at a constant rate the encoder takes over.
                                  "-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize",
                                  "1M", "-x264-params", "nal-hrd=cbr", "-c:a", "ac3", film}));
        return film;
    }
    // korvane --batch into a single file with English subtitles and these settings.
    test::RunResult convert(const std::string& source, const std::vector<std::string>& sets) {
        std::vector<std::string> argv = {test::BinDir() + "/korvane",
                                         "--batch",
                                         "--temp",
                                         dir_.file("temp"),
                                         "--dest",
                                         dir_.file("dest"),
                                         "--set",
                                         "outputtype=0",
                                         "--set",
                                         "sublang=110"};
        for (const std::string& set : sets) {
            argv.insert(argv.end(), {"--set", set});
        }
        argv.push_back(source);
        return test::Run(argv);
    }
    test::TempDir dir_;
};

TEST_F(SubtitleBurnInTest, PictureTracksShowInTheFrameWhileTheirCueLasts) {
    const std::string film = makeFilm();
    const std::string sup = dir_.file("cue.sup");
    const std::string vobsub = dir_.file("cue.mks");
    ASSERT_TRUE(test::WritePictureCue({"Picture text", 60, 1280, 720, "23.976"}, sup, vobsub));
    struct Case {
        std::string name;
        std::string track;   // the subtitle track muxed in after the film, in English
        std::string vcodec;  // "0" MPEG-2 in a TS file, "1" XviD in an AVI
        std::string output;
    };
    const Case cases[] = {
        {"pgs", sup, "0", "pgs.mpg"},
        {"vobsub", vobsub, "0", "vobsub.mpg"},
        {"pgsxvid", sup, "1", "pgsxvid.avi"},
    };
    for (const Case& c : cases) {
        const std::string source = dir_.file("src/" + c.name + ".mkv");
        const test::RunResult made = test::Run(
            {"/usr/bin/mkvmerge", "-q", "-o", source, film, "--language", "0:eng", c.track});
        ASSERT_LE(made.exitCode, 1) << made.out << made.err;  // 1: warnings only
        const test::RunResult run = convert(source, {"vcodec=" + c.vcodec, "subsrt=0"});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
        EXPECT_NE(run.out.find(c.name + ".mkv: Completed\n"), std::string::npos)
            << c.name << run.out << run.err;
        const std::string output = dir_.file("dest/" + c.output);
        ASSERT_TRUE(fs::exists(output)) << c.name << run.out << run.err;
        const test::Lit before = LitPixels(Frame(output, 1.0, dir_.file("frame.gray")));
        const test::Lit during = LitPixels(Frame(output, 2.2, dir_.file("frame.gray")));
        const test::Lit after = LitPixels(Frame(output, 3.3, dir_.file("frame.gray")));
        EXPECT_EQ(before.count, 0) << c.name;
        EXPECT_EQ(after.count, 0) << c.name;
        // "Picture text" in 60-pixel letters lights thousands of pixels, all in the lower part.
        EXPECT_GT(during.count, 2000) << c.name;
        EXPECT_GE(during.firstRow, kHeight / 2) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

// A script whose style puts its cue at the top of the picture in red: burnt in as the script
// draws it, from a track of the MKV and from a file next to it.
TEST_F(SubtitleBurnInTest, StyledAssKeepsItsPlaceAndColour) {
    const std::string film = makeFilm();
    const std::string script = test::RedTopAssScript();
    test::WriteFile(dir_.file("red.ass"), script);
    struct Case {
        std::string name;
        bool track;  // a track of the MKV, else a file next to it
    };
    for (const Case& c : {Case{"asstrack", true}, Case{"assfile", false}}) {
        const std::string source = dir_.file("src/" + c.name + ".mkv");
        if (c.track) {
            const test::RunResult made = test::Run({"/usr/bin/mkvmerge", "-q", "-o", source, film,
                                                    "--language", "0:eng", dir_.file("red.ass")});
            ASSERT_LE(made.exitCode, 1) << made.out << made.err;
        } else {
            fs::copy_file(film, source);
            test::WriteFile(dir_.file("src/" + c.name + ".ass"), script);
        }
        const test::RunResult run =
            convert(source, {"vcodec=0", std::string("subsrt=") + (c.track ? "0" : "1")});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
        EXPECT_NE(run.out.find(c.name + ".mkv: Completed\n"), std::string::npos)
            << c.name << run.out << run.err;
        const std::string output = dir_.file("dest/" + c.name + ".mpg");
        ASSERT_TRUE(fs::exists(output)) << c.name << run.out << run.err;
        // Red pixels: none before the cue, many while it lasts, all in the top half.
        const auto red = [&](double seconds) {
            return test::LitPixels(Frame(output, seconds, dir_.file("frame.rgb"), "rgb24"), kWidth,
                                   test::IsRed);
        };
        EXPECT_EQ(red(1.0).count, 0) << c.name;
        const test::Lit during = red(2.2);
        EXPECT_GT(during.count, 1000) << c.name;
        EXPECT_LT(during.lastRow, kHeight / 2) << c.name;
        if (!c.track) {
            EXPECT_EQ(test::ReadFile(dir_.file("src/" + c.name + ".ass")), script);  // untouched
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

}  // namespace
}  // namespace korvane
