// Processes and the machine: spawning, detached starts, the instance lock, the temp folder and
// the processor count.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/instance_lock.h"
#include "common/spawn.h"
#include "common/start_process.h"
#include "common/system_helpers.h"
#include "test_support.h"

namespace korvane {
namespace {

std::string FakeTool() {
    return test::TestBinDir() + "/fake_tool";
}

// waitpid with WNOHANG gives 0 while a child still runs and a pid once one has ended, so -1 means
// this process has no children at all. A failed start that forked and forgot its child would show
// up here.
TEST(Spawn, MissingProgramIsReportedAndNothingIsLeft) {
    EXPECT_EQ(SpawnProcess({"/no/such/program"}, {}), -1);
    // An empty argument list has no program to run and is refused with the same -1.
    EXPECT_EQ(SpawnProcess({}, {}), -1);
    EXPECT_FALSE(SpawnDetached({"/no/such/program"}));
    // No child was left behind to be reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(Spawn, ArgumentsReachTheProgramUntouched) {
    // Quotes, spaces, $ and backticks are plain letters: no shell sees them.
    const std::string tricky = "a \"b\" $HOME `id` ; rm -rf x";
    const auto r = test::Run({FakeTool(), "out:" + tricky});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, tricky);
}

TEST(StartProcess, StartsDetachedWithoutWaiting) {
    test::TempDir dir;
    const std::string marker = dir.file("started");
    const auto before = std::chrono::steady_clock::now();
    // The tool sleeps 300 ms before it touches the marker, so a call that waited for it could not
    // come back inside the 250 ms allowed below.
    startprocess({FakeTool(), "sleep:300", "touch:" + marker});
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    // Polls for at most 100 × 20 ms, about two seconds, and stops as soon as the marker appears.
    for (int i = 0; i < 100 && !FileExists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(FileExists(marker));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // not our child: never a zombie of ours
}

TEST(InstanceLock, OneHolderAtATime) {
    test::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    {
        InstanceLock first("korvane");
        ASSERT_TRUE(first.acquired());
        // The lock refuses a second holder even inside one process, and it goes by name: "loader"
        // is free while "korvane" is held. Leaving the block destroys the holders, which is what
        // lets the later attempt succeed.
        InstanceLock second("korvane");
        EXPECT_FALSE(second.acquired());
        InstanceLock other("loader");
        EXPECT_TRUE(other.acquired());
    }
    InstanceLock again("korvane");
    EXPECT_TRUE(again.acquired());
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(System, TempFolderFollowsTmpdirWhenItExists) {
    test::TempDir dir;
    ::setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
    // The slash added to TMPDIR is dropped from the result.
    EXPECT_EQ(TempFolderPath(), dir.path());
    ::setenv("TMPDIR", (dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(TempFolderPath(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TempFolderPath(), "/tmp");
}

TEST(System, ProcessorCountIsBetweenOneAndEight) {
    const int count = ProcessorCount();
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 8);
    // The online count is clamped to 1..8: 16 processors give 8, and the -1 that sysconf returns
    // on failure gives 1.
    EXPECT_EQ(count, std::min<long>(8, std::max<long>(1, ::sysconf(_SC_NPROCESSORS_ONLN))));
}

}  // namespace
}  // namespace korvane
