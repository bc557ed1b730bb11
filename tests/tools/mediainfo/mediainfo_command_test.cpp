// The adapter's command line: what it refuses, what it hands to mediainfo untouched, and what
// happens without mediainfo.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace korvane::test {
namespace {

std::string MakeClip(const TempDir& dir) {
    const std::string path = dir.file("clip.mkv");
    EXPECT_TRUE(Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx264", path}));
    return path;
}

TEST(MediainfoCommand, BadArgumentsGiveAMessageAndNoReport) {
    TempDir dir;
    const std::string clip = MakeClip(dir);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // part of what standard error says
    } cases[] = {
        {{}, 1, "usage"},
        {{"-f"}, 1, "no file"},
        {{"-f", dir.file("missing.mkv")}, 1, "missing.mkv"},
        {{"-f", clip, dir.file("missing.mkv")}, 1, "missing.mkv"},
        {{"--no-such-option", clip}, 1, "Option not known"},  // mediainfo's own words
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ToolPath("mediainfo")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult run = test::Run(argv);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Other options change what mediainfo prints; the adapter must not bend that output.
TEST(MediainfoCommand, OtherOptionsPassThroughUnchanged) {
    TempDir dir;
    const std::string clip = MakeClip(dir);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--Output=JSON", clip},
                                                 {"--Language=raw", "-f", clip},
                                                 {"--Inform=Video;%Width%x%Height%", clip},
                                                 {"--Help"}}) {
        std::vector<std::string> ours = {ToolPath("mediainfo")}, theirs = {"/usr/bin/mediainfo"};
        ours.insert(ours.end(), args.begin(), args.end());
        theirs.insert(theirs.end(), args.begin(), args.end());
        const RunResult expected = test::Run(theirs);
        const RunResult actual = test::Run(ours);
        SCOPED_TRACE(args.front());
        ASSERT_FALSE(expected.out.empty());
        EXPECT_EQ(actual.exitCode, expected.exitCode);
        EXPECT_EQ(actual.out, expected.out);
    }
}

TEST(MediainfoCommand, WithoutMediainfoAMessageAndFailure) {
    TempDir dir;
    const std::string clip = MakeClip(dir);
    ::setenv("KORVANE_MEDIAINFO_CLI", dir.file("no-mediainfo-here").c_str(), 1);
    const RunResult run = test::Run({ToolPath("mediainfo"), "-f", clip});
    ::unsetenv("KORVANE_MEDIAINFO_CLI");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no-mediainfo-here"), std::string::npos) << run.err;
}

// mediainfo says nothing and exits 0 for a file it cannot take (as it did for a name that is
// not UTF-8); an empty report is a failure that names the file, never a report without streams.
TEST(MediainfoCommand, AnEmptyReportIsAFailure) {
    TempDir dir;
    const std::string clip = MakeClip(dir);
    ::setenv("KORVANE_MEDIAINFO_CLI", "/bin/true", 1);
    const RunResult run = test::Run({ToolPath("mediainfo"), "-f", clip});
    ::unsetenv("KORVANE_MEDIAINFO_CLI");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no report for " + clip), std::string::npos) << run.err;
}

// A failing mediainfo's exit status is the adapter's; what it printed is not taken for a report.
TEST(MediainfoCommand, FailureOfMediainfoItself) {
    TempDir dir;
    const std::string clip = MakeClip(dir);
    const std::string fake = dir.file("failing-mediainfo");
    WriteFile(fake, "#!/bin/sh\necho 'General'\necho 'Kind of stream : General'\nexit 3\n");
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    ::setenv("KORVANE_MEDIAINFO_CLI", fake.c_str(), 1);
    const RunResult run = test::Run({ToolPath("mediainfo"), "-f", clip});
    ::unsetenv("KORVANE_MEDIAINFO_CLI");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Kind of stream"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvane::test
