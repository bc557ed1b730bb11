// A media analyser that gives no report: the job ends "Error getting media info!", and the
// reason the analyser gave (or how it ended) reaches the user on korvane's standard error and
// after the status line. The muxer's stream listing runs beside the report: its failures end
// the job the same way, and a listing the job no longer needs is ended with all it started.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// One `korvane --batch` run on a copy of small.mkv in dir (src/film.mkv) with a program folder
// whose named tools are the given shell scripts; the stall limit is two seconds.
test::RunResult ConvertWith(const test::TempDir& dir,
                            const std::map<std::string, std::string>& standIns) {
    for (const char* folder : {"src", "dest", "temp", "bin", "config"}) {
        fs::create_directories(dir.file(folder));
    }
    const std::string source = dir.file("src/film.mkv");
    fs::copy_file(test::MediaFile("small.mkv"), source);
    test::TempDir unused;
    const std::string tools = test::ToolFolder(unused, standIns);
    fs::copy_file(test::BinDir() + "/korvane", dir.file("bin/korvane"));
    fs::create_directory_symlink(tools, dir.file("bin/tools"));
    return test::Run({"/usr/bin/env", "XDG_CONFIG_HOME=" + dir.file("config"),
                      "XDG_STATE_HOME=" + dir.file("config"), "KORVANE_TOOL_STALL_SECONDS=2",
                      dir.file("bin/korvane"), "--batch", "--temp", dir.file("temp"), "--dest",
                      dir.file("dest"), source});
}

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
        const std::string source = dir.file("src/film.mkv");
        // A program folder whose analyser is the stand-in, counting its runs.
        const std::string script = "echo run >> '" + dir.file("runs") + "'\n" + c.script;
        const test::RunResult r = ConvertWith(dir, {{"mediainfo", script}});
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

TEST(ListingFailure, TheListingBesideTheReportFailsTheJobWithItsReason) {
    const std::string tsmuxer = test::ToolsDir() + "/tsmuxer";
    struct Case {
        std::string name, script;  // the listing's stand-in (the mux itself stays the real one)
        std::string reason;        // korvane's line on standard error after "film.mkv: "
    };
    const Case cases[] = {
        {"a complaint", "echo \"cannot read $1\" >&2\nexit 1", "cannot read SOURCE"},
        {"a crash", "kill -SEGV $$", "ended by signal 11 (SIGSEGV)"},
        {"a hung listing", "exec sleep 300", "the stream listing stopped responding"},
        // It lists the film, then hangs: the listing it gave is not taken for a whole one.
        {"a listing that hangs after its text", "'" + tsmuxer + "' \"$1\"\nexec sleep 300",
         "the stream listing stopped responding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string source = dir.file("src/film.mkv");
        const test::RunResult r = ConvertWith(
            dir, {{"tsmuxer", "[ $# -eq 1 ] || exec '" + tsmuxer + "' \"$@\"\n" + c.script}});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        std::string reason = c.reason;
        if (const size_t at = reason.find("SOURCE"); at != std::string::npos) {
            reason.replace(at, 6, source);
        }
        EXPECT_NE(r.out.find("film.mkv: Error verifying mkv file!\n  reason: " + reason + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(fs::is_empty(dir.file("temp")));
        EXPECT_TRUE(fs::is_empty(dir.file("dest")));
    }
}

// The report fails while the listing still runs (here a listing that started a helper and
// waits for it): the job ends on the report's failure, and the listing and its helper are
// gone, not left to run on.
TEST(ListingFailure, AListingStillRunningWhenTheReportFailsIsEnded) {
    test::TempDir dir;
    const std::string pidfile = dir.file("helper.pid");
    const std::string tsmuxer = test::ToolsDir() + "/tsmuxer";
    const test::RunResult r = ConvertWith(
        dir,
        {{"tsmuxer", "[ $# -eq 1 ] || exec '" + tsmuxer + "' \"$@\"\nsleep 300 &\necho $! > '" +
                         pidfile + ".new'\nmv '" + pidfile + ".new' '" + pidfile + "'\nwait"},
         // The report fails once the listing's helper runs.
         {"mediainfo", "while [ ! -s '" + pidfile + "' ]; do sleep 0.05; done\nexit 1"}});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("film.mkv: Error getting media info!\n"), std::string::npos) << r.out;
    const pid_t helper = static_cast<pid_t>(std::stol(test::ReadFile(pidfile)));
    // The helper is no child of korvane's: only the end of the listing's whole group ends it.
    // A killed process may linger a moment as a zombie until it is reaped: that is gone too.
    const auto running = [&] {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    };
    for (int i = 0; i < 100 && running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(running()) << "the listing's helper " << helper << " still runs";
    ::kill(helper, SIGKILL);
    EXPECT_TRUE(fs::is_empty(dir.file("temp")));
    EXPECT_TRUE(fs::is_empty(dir.file("dest")));
}

}  // namespace
}  // namespace korvane
