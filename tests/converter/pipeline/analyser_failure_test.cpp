// A media analyser that gives no report: the job ends "Error getting media info!", and the
// reason the analyser gave (or how it ended) reaches the user on korvane's standard error and
// after the status line.

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(AnalyserFailure, TheReasonReachesTheUserAndTheStatusStays) {
    struct Case {
        std::string name, script;
        std::string reason;  // korvane's line on standard error after "korvane: film.mkv: "
        int runs;            // how often the analyser ran
    };
    const Case cases[] = {
        // The adapter's words for a file Debian's mediainfo could not read.
        {"the adapter's complaint",
         "echo \"mediainfo: no report for $2: mediainfo could not read it\" >&2\nexit 1",
         "mediainfo: no report for SOURCE: mediainfo could not read it", 2},
        // A crash: no second run, and the signal named.
        {"a crash", "kill -SEGV $$", "the media analyser ended by signal 11", 1},
        // An analyser that never answers (Debian's mediainfo on some damaged files): ended
        // after the stall limit, shortened here to two seconds.
        {"a hung analyser", "exec sleep 300", "the media analyser stopped responding", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* folder : {"src", "dest", "temp", "bin", "config"}) {
            fs::create_directories(dir.file(folder));
        }
        const std::string source = dir.file("src/film.mkv");
        fs::copy_file(test::MediaFile("small.mkv"), source);
        // A program folder whose analyser is the stand-in, counting its runs.
        const std::string script = "echo run >> '" + dir.file("runs") + "'\n" + c.script;
        test::TempDir unused;
        const std::string tools = test::ToolFolder(unused, {{"mediainfo", script}});
        fs::copy_file(test::BinDir() + "/korvane", dir.file("bin/korvane"));
        fs::create_directory_symlink(tools, dir.file("bin/tools"));

        const test::RunResult r =
            test::Run({"/usr/bin/env", "XDG_CONFIG_HOME=" + dir.file("config"),
                       "KORVANE_TOOL_STALL_SECONDS=2", dir.file("bin/korvane"), "--batch", "--temp",
                       dir.file("temp"), "--dest", dir.file("dest"), source});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("film.mkv: Error getting media info!\n"), std::string::npos) << r.out;
        std::string reason = c.reason;
        if (const size_t at = reason.find("SOURCE"); at != std::string::npos) {
            reason.replace(at, 6, source);
        }
        EXPECT_NE(r.err.find("korvane: film.mkv: " + reason + "\n"), std::string::npos) << r.err;
        // In batch mode the reason follows the status line.
        EXPECT_NE(r.out.find("film.mkv: Error getting media info!\n  reason: " + reason + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(test::ReadFile(dir.file("runs")).size(), 4u * c.runs);
        EXPECT_TRUE(fs::is_empty(dir.file("temp")));
        EXPECT_TRUE(fs::is_empty(dir.file("dest")));
    }
}

}  // namespace
}  // namespace korvane
