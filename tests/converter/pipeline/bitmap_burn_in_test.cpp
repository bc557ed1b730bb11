// Subtitle tracks of pictures burnt into a single output file, through `korvane --batch` with
// the real tool kit: a PGS track drawn from text by the multiplexer's own .sup writer, and a
// VobSub track made from it by ffmpeg's dvdsub encoder, each muxed into a dark still film by
// mkvmerge. The output's frames are decoded by ffmpeg and the lit pixels counted.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "sup_writer.h"
#include "test_support.h"
#include "text_style.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The output's picture at `seconds` from its start, one grey byte per pixel.
std::string GreyFrame(const std::string& output, double seconds, const std::string& scratch) {
    fs::remove(scratch);
    EXPECT_TRUE(test::Ffmpeg({"-i", output, "-ss", std::to_string(seconds), "-frames:v", "1", "-f",
                              "rawvideo", "-pix_fmt", "gray", scratch}));
    return test::ReadFile(scratch);
}

struct Lit {
    int count = 0;
    int firstRow = -1;
};
// Pixels far brighter than the dark film: the subtitle's white letters.
Lit LitPixels(const std::string& frame) {
    Lit lit;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (static_cast<unsigned char>(frame[i]) > 150) {
            ++lit.count;
            if (lit.firstRow < 0) {
                lit.firstRow = static_cast<int>(i / kWidth);
            }
        }
    }
    return lit;
}

class BitmapBurnInTest : public ::testing::Test {
  protected:
    BitmapBurnInTest() {
        for (const char* folder : {"src", "dest", "temp", "config", "state"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    }
    ~BitmapBurnInTest() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }
    test::TempDir dir_;
};

TEST_F(BitmapBurnInTest, PictureTracksShowInTheFrameWhileTheirCueLasts) {
    // 3.5 s of a still dark picture; the cue is shown from 1.5 s to 3.0 s.
    const std::string film = dir_.file("film.mkv");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i",
                              "color=c=0x202020:size=1280x720:rate=24000/1001:duration=3.5", "-f",
                              "lavfi", "-i", "sine=duration=3.5", "-pix_fmt", "yuv420p", "-c:v",
                              "libx264", "-preset", "ultrafast",
                              // A still picture at a constant rate the encoder takes over.
                              "-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize", "1M",
                              "-x264-params", "nal-hrd=cbr", "-c:a", "ac3", film}));
    const std::string sup = dir_.file("cue.sup");
    tsmuxer::WriteSupFile({{135000, 270000, "Picture text"}},
                          tsmuxer::ParseTextStyle({{"font-name", "Liberation Sans"},
                                                   {"font-size", "60"},
                                                   {"video-width", "1280"},
                                                   {"video-height", "720"},
                                                   {"fps", "23.976"}}),
                          sup);
    const std::string vobsub = dir_.file("cue.mks");
    // Without -copyts the pictures start at 0, without -fix_sub_duration they never end.
    ASSERT_TRUE(test::Ffmpeg({"-copyts", "-fix_sub_duration", "-i", sup, "-c:s", "dvdsub", "-f",
                              "matroska", vobsub}));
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
        const test::RunResult run =
            test::Run({test::BinDir() + "/korvane", "--batch", "--temp", dir_.file("temp"),
                       "--dest", dir_.file("dest"), "--set", "outputtype=0", "--set",
                       "vcodec=" + c.vcodec, "--set", "sublang=110", "--set", "subsrt=0", source},
                      {});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
        EXPECT_NE(run.out.find(c.name + ".mkv: Completed\n"), std::string::npos)
            << c.name << run.out << run.err;
        const std::string output = dir_.file("dest/" + c.output);
        ASSERT_TRUE(fs::exists(output)) << c.name << run.out << run.err;
        const Lit before = LitPixels(GreyFrame(output, 1.0, dir_.file("frame.gray")));
        const Lit during = LitPixels(GreyFrame(output, 2.2, dir_.file("frame.gray")));
        const Lit after = LitPixels(GreyFrame(output, 3.3, dir_.file("frame.gray")));
        EXPECT_EQ(before.count, 0) << c.name;
        EXPECT_EQ(after.count, 0) << c.name;
        // "Picture text" in 60-pixel letters lights thousands of pixels, all in the lower part.
        EXPECT_GT(during.count, 2000) << c.name;
        EXPECT_GE(during.firstRow, kHeight / 2) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

}  // namespace
}  // namespace korvane
