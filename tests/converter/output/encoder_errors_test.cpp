// A failed encoder run says why: the real encoder's own words reach the job's reason.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "converter/job/tool_watch.h"
#include "converter/output/video_command_lines.h"
#include "test_support.h"

namespace korvane {
namespace {

std::string LastLineOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string line = LastTextLine(fd);
    ::close(fd);
    return line;
}

TEST(EncoderErrors, TheEncodersReasonReachesTheLastLine) {
    test::TempDir dir;
    // The encoder's command line, as a job builds it, asked for a rate MPEG-2 cannot carry.
    ASSERT_TRUE(
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-pix_fmt",
                      "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", dir.file("film.mkv")}));
    EncoderSettings settings;
    settings.codec = "MPEG-2";
    settings.framerate = "24.958";
    EncoderCommandInput in;
    in.mencoder = test::ToolPath("mencoder");
    in.codec = "MPEG-2";
    in.output = dir.file("film.mpg");
    in.source = dir.file("film.mkv");
    in.rates = PlanEncoderRates(settings);
    const test::RunResult run = test::Run(EncoderCommand(in));
    EXPECT_NE(run.exitCode, 0);
    test::WriteFile(dir.file("err.txt"), run.err);
    EXPECT_EQ(LastLineOf(dir.file("err.txt")),
              "MPEG-1/2 does not support 12479/500 fps (Could not open codec.)")
        << run.err;

    // Any other last line stands as it is, a library's tag taken off.
    const std::pair<std::string, std::string> cases[] = {
        {"frame 1\r\n[h264 @ 0x55d0c0]no frame!\n\n", "no frame!"},
        {"Could not open codec.\n", "Could not open codec."},
        {"[not a tag] stays\n", "[not a tag] stays"},
        {"", ""},
    };
    for (const auto& [text, line] : cases) {
        test::WriteFile(dir.file("err.txt"), text);
        EXPECT_EQ(LastLineOf(dir.file("err.txt")), line) << text;
    }
}

}  // namespace
}  // namespace korvane
