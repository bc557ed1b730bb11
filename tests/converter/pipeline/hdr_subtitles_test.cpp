// An HDR10 film whose subtitles are a track of its own MKV, burnt into a single output file
// through `korvane --batch`: the picture must come out tone-mapped (a grey and a blue patch
// with their SDR values) and the subtitles drawn (text, styled ASS, PGS and VobSub tracks).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "hdr_film.h"
#include "lit_pixels.h"
#include "picture_cue.h"
#include "test_media.h"
#include "test_support.h"
#include "yuv_patch.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A mid grey on the left half, a blue on the right; 3.5 s, the cues shown from 1.5 s to 3.0 s.
const std::string kPicture =
    "color=c=0x808080:size=640x360:rate=25:duration=3.5,format=yuv420p,"
    "drawbox=x=320:y=0:w=320:h=360:color=0x3050B0:t=fill";

// The mean Y, U and V of a 40x40 square at (x, y) of the picture at 1.0 s (its 26th), before
// any cue is shown.
std::string PatchOf(const std::string& file, int x, int y) {
    return test::PatchOf(file, 25, x, y, 40);
}

// Within 4 % of the 8-bit range: the film untouched by tone-mapping reads 30 darker.
using test::ExpectNearPatch;

// The output's picture at `seconds` as RGB, decoded by ffmpeg.
std::string Frame(const std::string& output, double seconds, const std::string& scratch) {
    fs::remove(scratch);
    EXPECT_TRUE(test::Ffmpeg({"-i", output, "-ss", std::to_string(seconds), "-frames:v", "1", "-vf",
                              "scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight),
                              "-f", "rawvideo", "-pix_fmt", "rgb24", scratch}));
    return test::ReadFile(scratch);
}

using Drawn = test::Lit;
// The subtitle's pixels: white (far brighter than either patch) or, for the styled script,
// red (no patch holds red).
Drawn DrawnPixels(const std::string& frame, bool red) {
    return test::LitPixels(frame, kWidth, red ? test::IsRed : test::IsWhite);
}

const char kRedScript[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Top,Liberation Sans,40,&H000000FF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,"
    "100,0,0,1,2,0,8,10,10,20,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
    "Text\nDialogue: 0,0:00:01.50,0:00:03.00,Top,,0,0,0,,Red at the top\n";

class HdrSubtitlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"src", "dest", "temp", "config", "state"}) {
            fs::create_directories(dir.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);

        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", kPicture, "-c:v", "ffv1", sdr}));
        // The SDR picture graded into PQ.
        std::vector<std::string> args = {
            "-f", "lavfi", "-i", kPicture + test::HdrGrading("smpte2084"),
            "-f", "lavfi", "-i", "sine=duration=3.5"};
        const std::vector<std::string> video = test::HdrEncoding("smpte2084");
        args.insert(args.end(), video.begin(), video.end());
        args.insert(args.end(), {"-c:a", "ac3", film});
        ASSERT_TRUE(test::Ffmpeg(args));
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }

    // Converts the source into a single file with the given video codec and settings; expects
    // the job to end "Completed" (its log shown otherwise).
    void Convert(const std::string& source, const std::string& vcodec,
                 const std::vector<std::string>& settings = {}) {
        std::vector<std::string> args = {test::BinDir() + "/korvane",
                                         "--batch",
                                         "--temp",
                                         dir.file("temp"),
                                         "--dest",
                                         dir.file("dest"),
                                         "--set",
                                         "outputtype=0",
                                         "--set",
                                         "sublang=110",
                                         "--set",
                                         "vcodec=" + vcodec};
        for (const std::string& setting : settings) {
            args.insert(args.end(), {"--set", setting});
        }
        args.push_back(source);
        const test::RunResult run = test::Run(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const size_t log = run.out.find("  log: ");
        EXPECT_NE(run.out.find(fs::path(source).filename().string() + ": Completed\n"),
                  std::string::npos)
            << run.out << run.err
            << (log == std::string::npos
                    ? std::string()
                    : test::ReadFile(run.out.substr(log + 7, run.out.find('\n', log) - log - 7)));
    }

    test::TempDir dir;
    const std::string sdr = dir.file("sdr.mkv");
    const std::string film = dir.file("hdr10.mkv");
};

TEST_F(HdrSubtitlesTest, TrackSubtitlesAreBurntIntoTheToneMappedPicture) {
    // The subtitle tracks, each in its own form.
    test::WriteFile(dir.file("cue.srt"), "1\n00:00:01,500 --> 00:00:03,000\nText in white\n\n");
    test::WriteFile(dir.file("red.ass"), kRedScript);
    const std::string sup = dir.file("cue.sup");
    const std::string vobsub = dir.file("cue.mks");
    ASSERT_TRUE(test::WritePictureCue({"Picture text", 40, 640, 360, "25"}, sup, vobsub));

    struct Case {
        std::string name;
        std::string track;
        // "0" MPEG-2, "1" XviD, "3" x264 High Bitrate (plain x264 would take the still
        // film's few kbit/s and smear the patches)
        std::string vcodec;
        std::string output;
        bool red;  // the styled script's red cue at the top, else white letters at the bottom
    };
    const Case cases[] = {
        {"srt", dir.file("cue.srt"), "0", "srt.mpg", false},
        {"ass", dir.file("red.ass"), "3", "ass.mpg", true},
        {"pgs", sup, "3", "pgs.mpg", false},
        {"vobsub", vobsub, "1", "vobsub.avi", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file("src/" + c.name + ".mkv");
        const test::RunResult made = test::Run(
            {"/usr/bin/mkvmerge", "-q", "-o", source, film, "--language", "0:eng", c.track});
        ASSERT_LE(made.exitCode, 1) << made.out << made.err;  // 1: warnings only
        Convert(source, c.vcodec, {"subsrt=0"});
        const std::string output = dir.file("dest/" + c.output);
        ASSERT_TRUE(fs::exists(output));

        // Tone-mapped: both patches (above where any cue is drawn) as in the SDR picture.
        ExpectNearPatch(PatchOf(output, 100, 150), PatchOf(sdr, 100, 150));
        ExpectNearPatch(PatchOf(output, 500, 150), PatchOf(sdr, 500, 150));

        // Burnt in: nothing drawn before the cue, its letters while it lasts, in their place.
        const Drawn before = DrawnPixels(Frame(output, 1.0, dir.file("frame.rgb")), c.red);
        const Drawn during = DrawnPixels(Frame(output, 2.2, dir.file("frame.rgb")), c.red);
        const Drawn after = DrawnPixels(Frame(output, 3.3, dir.file("frame.rgb")), c.red);
        EXPECT_EQ(before.count, 0);
        EXPECT_EQ(after.count, 0);
        EXPECT_GT(during.count, 100);
        if (c.red) {
            EXPECT_LT(during.lastRow, kHeight / 2);
        } else {
            EXPECT_GE(during.firstRow, kHeight / 2);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.file("temp")));
}

// A script names a face only the MKV carries, attached to it: the tone-mapped film's subtitles
// are drawn with that face, from a track of the MKV and from a file next to it. The face is
// DejaVu Sans Mono under a name no installed font has, so a row of narrow letters comes out more
// than twice as wide as any proportional stand-in draws it. The MKV carries two more
// attachments, neither a font, one named to climb out of any folder it would be written to.
TEST_F(HdrSubtitlesTest, AStyledScriptIsDrawnWithTheFontsTheMkvCarries) {
    const std::string font = test::KitMonoFont();
    ASSERT_FALSE(font.empty());
    test::WriteFile(dir.file("kit.ttf"), font);
    test::WriteFile(dir.file("notes.txt"), "not a font, whatever its name says\n");
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Kit,Korvane Kit Mono,30,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,"
        "100,0,0,1,0,0,2,10,10,30,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\nDialogue: 0,0:00:01.50,0:00:03.00,Kit,,0,0,0,,iiiiiiiiiiii\n";
    test::WriteFile(dir.file("kit.ass"), script);
    const std::vector<std::string> attachments = {"--attachment-mime-type", "font/ttf",
                                                  "--attach-file",          dir.file("kit.ttf"),
                                                  "--attachment-name",      "../../escaped.ttf",
                                                  "--attachment-mime-type", "font/ttf",
                                                  "--attach-file",          dir.file("notes.txt"),
                                                  "--attachment-mime-type", "text/plain",
                                                  "--attach-file",          dir.file("notes.txt")};

    for (const bool track : {true, false}) {
        const std::string name = track ? "kittrack" : "kitfile";
        SCOPED_TRACE(name);
        const std::string source = dir.file("src/" + name + ".mkv");
        std::vector<std::string> merge = {"/usr/bin/mkvmerge", "-q", "-o", source, film};
        if (track) {
            merge.insert(merge.end(), {"--language", "0:eng", dir.file("kit.ass")});
        } else {
            test::WriteFile(dir.file("src/" + name + ".ass"), script);
        }
        merge.insert(merge.end(), attachments.begin(), attachments.end());
        const test::RunResult made = test::Run(merge);
        ASSERT_LE(made.exitCode, 1) << made.out << made.err;  // 1: warnings only
        Convert(source, "0", {track ? "subsrt=0" : "subsrt=1"});
        const std::string output = dir.file("dest/" + name + ".mpg");
        ASSERT_TRUE(fs::exists(output));

        // Still tone-mapped, and the letters drawn while the cue lasts, in the attached face:
        // twelve monospaced letters of a 30-pixel face span about 180 pixels, proportional ones
        // about 80.
        ExpectNearPatch(PatchOf(output, 500, 150), PatchOf(sdr, 500, 150));
        const Drawn during = DrawnPixels(Frame(output, 2.2, dir.file("frame.rgb")), false);
        ASSERT_GT(during.count, 100) << "no subtitle drawn";
        EXPECT_GT(during.lastColumn - during.firstColumn, 140);
    }
    // Nothing was written under an attachment's own name, in the temp folder or above it.
    for (const char* place : {"escaped.ttf", "temp/escaped.ttf", "src/escaped.ttf"}) {
        EXPECT_FALSE(fs::exists(dir.file(place))) << place;
    }
    EXPECT_TRUE(fs::is_empty(dir.file("temp")));
}

}  // namespace
}  // namespace korvane
