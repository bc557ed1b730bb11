// korvane --batch run for real: the program, its tool folder, media made by ffmpeg.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/spawn.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class BatchRunTest : public ::testing::Test {
  protected:
    BatchRunTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~BatchRunTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    void makeFilm(const std::string& path) { fs::copy_file(test::MediaFile("small.mkv"), path); }
    test::RunResult batch(const std::vector<std::string>& args,
                          const std::string& korvane = test::BinDir() + "/korvane") {
        std::vector<std::string> argv = {korvane, "--batch", "--temp", dir_.file("temp")};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }
    test::TempDir dir_;
};

TEST_F(BatchRunTest, AFolderAndAFileConvertWithTheirStatusesPrinted) {
    makeFilm(dir_.file("src/one.mkv"));
    fs::create_directories(dir_.file("src/sub"));
    fs::copy_file(dir_.file("src/one.mkv"), dir_.file("src/sub/two.mkv"));
    fs::copy_file(dir_.file("src/one.mkv"), dir_.file("three.mkv"));
    test::WriteFile(dir_.file("src/notes.txt"), "not a film");
    const auto r = batch({"--dest", dir_.file("dest"), "--set", "usem2ts=1", dir_.file("src"),
                          dir_.file("three.mkv")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_NE(r.out.find(std::string(name) + ".mkv: Queued\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(name) + ".mkv: Muxing\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(name) + ".mkv: Completed\n"), std::string::npos) << r.out;
        const std::string output = dir_.file("dest/" + std::string(name) + ".mpg");
        EXPECT_GT(BigFileSize(output), 0) << name;
        // --set took effect for this run: 192-byte packets.
        EXPECT_EQ(test::ReadFile(output)[4], 0x47) << name;
    }
    EXPECT_FALSE(FileExists(dir_.file("dest/notes.mpg")));
    // The stored settings were not changed by --set.
    EXPECT_EQ(test::ReadFile(dir_.file("config/korvane/korvane.conf")).find("usem2ts"),
              std::string::npos);

    // Again: the folder's films are now converted and skipped; the file is converted again.
    const auto again = batch({"--dest", dir_.file("dest"), dir_.file("src")});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(again.out.find("one.mkv: Processing"), std::string::npos) << again.out;
}

TEST_F(BatchRunTest, FailuresAndBadCommandLinesSayWhy) {
    test::WriteFile(dir_.file("src/broken.mkv"), "no matroska here");
    const auto failed = batch({"--dest", dir_.file("dest"), dir_.file("src/broken.mkv")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("broken.mkv: No valid video track found!"), std::string::npos)
        << failed.out;

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--dest", dir_.file("missing"), dir_.file("src")}, "destination folder"},
        {{"--dest", dir_.file("dest"), dir_.file("src/notes.txt")}, "not an MKV, RAR or TS"},
        {{"--dest", dir_.file("dest"), "--set", "bogus=1", dir_.file("src")}, "unknown setting"},
    };
    test::WriteFile(dir_.file("src/notes.txt"), "x");
    for (const Case& c : cases) {
        const auto r = batch(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const auto help = batch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
}

TEST_F(BatchRunTest, CtrlCStopsTheRunningJobAndCancelsTheRest) {
    // A program folder whose media reader takes its time, so that the interrupt lands mid-run.
    const std::string bin = dir_.file("bin");
    fs::create_directories(bin + "/tools");
    fs::copy_file(test::BinDir() + "/korvane", bin + "/korvane");
    for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
        const std::string name = entry.path().filename().string();
        if (name != "mediainfo") {
            fs::create_symlink(fs::canonical(entry.path()), bin + "/tools/" + name);
        }
    }
    fs::copy_file(test::TestBinDir() + "/fake_tool", bin + "/tools/mediainfo");
    makeFilm(dir_.file("src/first.mkv"));
    fs::copy_file(dir_.file("src/first.mkv"), dir_.file("src/second.mkv"));

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::setenv("FAKE_TOOL_SLEEP_MS", "20000", 1);
    const pid_t pid =
        SpawnProcess({bin + "/korvane", "--batch", "--temp", dir_.file("temp"), "--dest",
                      dir_.file("dest"), dir_.file("src/first.mkv"), dir_.file("src/second.mkv")},
                     {-1, out[1], -1});
    ::unsetenv("FAKE_TOOL_SLEEP_MS");
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    // Wait until the first job runs, then interrupt as a terminal's Ctrl-C would.
    std::string printed;
    char buffer[4096];
    while (printed.find("first.mkv: Processing") == std::string::npos) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << printed;
        printed.append(buffer, size_t(got));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, size_t(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(printed.find("second.mkv: Cancelled"), std::string::npos) << printed;
    EXPECT_NE(printed.find("first.mkv: Stopping"), std::string::npos) << printed;
    EXPECT_NE(printed.find("first.mkv: Stopped"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
    EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
}

}  // namespace
}  // namespace korvane
