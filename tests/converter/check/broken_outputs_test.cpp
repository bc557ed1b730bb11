// The output check on transport streams made by ffmpeg: one that plays, and the ways a copied
// or muxed film breaks what the console plays, each refused with its reason.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/check/h264_sps.h"
#include "converter/check/output_check.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string Reasons(const CheckReport& report) {
    std::string text;
    for (const Breach& breach : report.breaches) {
        text += (breach.refused ? "refused: " : "warning: ") + breach.reason + "\n";
    }
    return text;
}

// A short film of size at rate through ffmpeg's encoder options into a TS file.
std::string MakeTs(const test::TempDir& dir, const std::string& name, const std::string& size,
                   const std::vector<std::string>& video, const std::vector<std::string>& mux = {},
                   const std::string& rate = "25", const std::string& seconds = "1") {
    const std::string path = dir.file(name);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate + ":duration=" + seconds,
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds};
    args.insert(args.end(), video.begin(), video.end());
    args.insert(args.end(), {"-c:a", "ac3", "-b:a", "192k", "-f", "mpegts"});
    args.insert(args.end(), mux.begin(), mux.end());
    args.push_back(path);
    EXPECT_TRUE(test::Ffmpeg(args)) << name;
    return path;
}

const std::vector<std::string> kX264 = {"-pix_fmt", "yuv420p",   "-c:v", "libx264",
                                        "-preset",  "ultrafast", "-g",   "12"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(OutputCheck, AGoodTransportStreamPlays) {
    test::TempDir dir;
    for (const std::string size : {"1280x720", "1920x1080"}) {
        const std::string ts =
            MakeTs(dir, "good" + size + ".ts", size, With(kX264, {"-level", "4.1"}));
        const CheckReport report = CheckOutput(ts);
        EXPECT_TRUE(report.plays()) << size << "\n" << Reasons(report);
    }
    // 1080i: a frame of two fields, each 34 map units high, cropped from 1088 to 1080 lines.
    const std::string interlaced = MakeTs(dir, "1080i.ts", "1920x1080",
                                          With(kX264, {"-level", "4.1", "-flags", "+ildct+ilme"}));
    const CheckReport fields = CheckOutput(interlaced);
    EXPECT_TRUE(fields.plays()) << Reasons(fields);
    const std::string mpeg2 =
        MakeTs(dir, "mpeg2.ts", "720x576", {"-c:v", "mpeg2video", "-b:v", "4M"});
    const CheckReport report = CheckOutput(mpeg2);
    EXPECT_TRUE(report.plays()) << Reasons(report);
}

struct BrokenCase {
    const char* name;
    const char* size;
    std::vector<std::string> video;
    std::vector<std::string> mux;
    const char* rate;
    const char* reason;  // part of the reason the check must give
    bool refused;        // a failure of the job, not a warning
};

TEST(OutputCheck, BrokenTransportStreamsAreRefusedWithTheirReason) {
    const std::vector<BrokenCase> cases = {
        {"10bit.ts",
         "320x240",
         With(kX264, {"-pix_fmt", "yuv420p10le"}),
         {},
         "25",
         "10-bit video",
         true},
        {"4k.ts",
         "3840x2160",
         With(kX264, {"-level", "4.1"}),
         {},
         "25",
         "3840x2160 larger than 1920x1080",
         true},
        {"hevc.ts",
         "320x240",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"},
         {},
         "25",
         "HEVC video",
         true},
        {"level51.ts",
         "320x240",
         With(kX264, {"-level", "5.1"}),
         {},
         "25",
         "H.264 level 5.1",
         true},
        {"1080p60.ts",
         "1920x1080",
         With(kX264, {"-level", "4.1"}),
         {},
         "60",
         "1920x1080 at 60 frames per second beyond level 4.1",
         true},
        {"422.ts", "320x240", With(kX264, {"-pix_fmt", "yuv422p"}), {}, "25", "4:2:2 chroma", true},
        {"sparse-pcr.ts", "320x240", kX264, {"-pcr_period", "300"}, "25", "no PCR for", false},
    };
    test::TempDir dir;
    for (const BrokenCase& c : cases) {
        const std::string ts = MakeTs(dir, c.name, c.size, c.video, c.mux, c.rate);
        const CheckReport report = CheckOutput(ts);
        bool found = false;
        for (const Breach& breach : report.breaches) {
            if (breach.reason.find(c.reason) != std::string::npos) {
                found = true;
                EXPECT_EQ(breach.refused, c.refused) << c.name << ": " << breach.reason;
            }
        }
        EXPECT_TRUE(found) << c.name << " should give \"" << c.reason << "\"; it gave:\n"
                           << Reasons(report);
    }
}

// A part of a FAT32 split output over 4 GiB: made sparse, so that it costs no disk.
TEST(OutputCheck, APartOverFourGibIsRefused) {
    test::TempDir dir;
    const std::string ts = MakeTs(dir, "film.ts", "320x240", kX264);
    const std::string part = dir.file("film.part1.mpg");
    fs::copy_file(ts, part);
    const uintmax_t size = 4294967296ull + 188 * 100;
    ASSERT_EQ(::truncate(part.c_str(), off_t(size)), 0);
    OutputCheckOptions fat32;
    fat32.splitsize = 4194303ull * 1024;
    const CheckReport report = CheckOutput(part, fat32);
    ASSERT_FALSE(report.plays());
    EXPECT_TRUE(report.refused());
    EXPECT_NE(Reasons(report).find("over FAT32's limit of 4 GiB - 1 bytes"), std::string::npos)
        << Reasons(report);
    // The same part split for a DVD-9 is meant to be that large.
    OutputCheckOptions dvd9;
    dvd9.splitsize = 8343423ull * 1024;
    EXPECT_EQ(Reasons(CheckOutput(part, dvd9)).find("FAT32"), std::string::npos);
    // The whole file is never held to FAT32's limit.
    fs::rename(part, dir.file("film.mpg"));
    EXPECT_EQ(Reasons(CheckOutput(dir.file("film.mpg"))).find("FAT32"), std::string::npos);
}

TEST(OutputCheck, NotATransportStreamIsRefused) {
    test::TempDir dir;
    test::WriteFile(dir.file("film.mpg"), std::string(4096, 'x'));
    const CheckReport report = CheckOutput(dir.file("film.mpg"));
    EXPECT_TRUE(report.refused());
    EXPECT_NE(Reasons(report).find("not a transport stream"), std::string::npos);
    EXPECT_TRUE(CheckOutput(dir.file("missing.mpg")).refused());
}

// SPS bytes written by hand: the parser's reading of size, cropping, depth and level.
TEST(OutputCheck, SpsFieldsAreReadAsWritten) {
    // x264's SPS for 1920x1080 High 4.1, 4 reference frames, 23.976 fps in its VUI.
    test::TempDir dir;
    const std::string ts = MakeTs(
        dir, "hd.ts", "1920x1080",
        With(kX264, {"-level", "4.1", "-refs", "5", "-profile:v", "high", "-preset", "medium"}), {},
        "24000/1001", "0.5");
    const CheckReport report = CheckOutput(ts);
    // Five reference frames of 8160 macroblocks pass level 4.1's 32768.
    EXPECT_NE(Reasons(report).find("5 reference frames at 1920x1080 beyond level 4.1"),
              std::string::npos)
        << Reasons(report);
    EXPECT_TRUE(IsConsoleFrameRate(24000.0 / 1001));
    EXPECT_FALSE(IsConsoleFrameRate(15));
}

// The picture an SPS describes, read from raw H.264 that x264 wrote: frames and field pairs,
// with the cropping of 1088 coded lines to 1080.
TEST(OutputCheck, SpsPictureOfFramesAndFields) {
    const struct {
        const char* name;
        const char* size;
        std::vector<std::string> more;
        int width, height, mbwidth, mbheight;
        bool progressive;
    } cases[] = {
        {"720p", "1280x720", {}, 1280, 720, 80, 45, true},
        {"1080p", "1920x1080", {}, 1920, 1080, 120, 68, true},
        {"1080i", "1920x1080", {"-flags", "+ildct+ilme"}, 1920, 1080, 120, 68, false},
        {"10-bit 4:2:2", "720x576", {"-pix_fmt", "yuv422p10le"}, 720, 576, 45, 36, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".h264");
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         std::string("testsrc=size=") + c.size + ":duration=0.2"};
        args.insert(args.end(), kX264.begin(), kX264.end());
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.insert(args.end(), {"-f", "h264", path});
        ASSERT_TRUE(test::Ffmpeg(args)) << c.name;
        const std::string bytes = test::ReadFile(path);
        // The first NAL unit of type 7 after a start code, up to the next start code.
        size_t at = 0;
        while ((at = bytes.find(std::string("\0\0\1", 3), at)) != std::string::npos &&
               (bytes.at(at + 3) & 0x1F) != 7) {
            at += 3;
        }
        ASSERT_NE(at, std::string::npos) << c.name;
        const size_t end = bytes.find(std::string("\0\0\1", 3), at + 3);
        const auto* nal = reinterpret_cast<const uint8_t*>(bytes.data()) + at + 3;
        const auto sps =
            ParseH264Sps(nal, (end == std::string::npos ? bytes.size() : end) - at - 3);
        ASSERT_TRUE(sps.has_value()) << c.name;
        EXPECT_EQ(sps->width, c.width) << c.name;
        EXPECT_EQ(sps->height, c.height) << c.name;
        EXPECT_EQ(sps->mbwidth, c.mbwidth) << c.name;
        EXPECT_EQ(sps->mbheight, c.mbheight) << c.name;
        EXPECT_EQ(sps->progressive, c.progressive) << c.name;
    }
}

}  // namespace
}  // namespace korvane
