// An update cut short: by the server, or by loader being killed at any step of its downloads and
// swap. The installation is, file by file, the old one or the new one, never a part of a file
// or a missing one, and the next run completes it.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "update_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::LoaderRun;
using test::ReadFile;
using test::WriteFile;

class UpdateInterruptionTest : public test::UpdateFixture {
  protected:
    void SetUp() override {
        StartServer();
        oldList_ = ListOf({"file|a.bin|5|old", "file|tools/b|5|old"});
        newList_ = ListOf({Serve("a.bin", std::string(200000, 'a')), "dir|tools",
                           Serve("tools/b", std::string(100000, 'b')),
                           Serve("c.bin", std::string(1000, 'c'))});
        ServeList(newList_);
    }
    void InstallOldVersion() {
        fs::remove_all(prog("tools"));
        for (const auto& entry : fs::directory_iterator(dir_.file("prog"))) {
            const std::string name = entry.path().filename();
            if (name != "loader" && name != "korvane") {
                fs::remove(entry.path());
            }
        }
        fs::create_directories(prog("tools"));
        WriteFile(prog("a.bin"), "old a");
        WriteFile(prog("tools/b"), "old b");
        ::chmod(prog("tools/b").c_str(), 0755);
        WriteFile(prog("files.lst"), oldList_);
    }
    // The stored list and every file: the old version or the new one, whole.
    void ExpectOldOrNew(bool& mixed) {
        const std::string a = ReadFile(prog("a.bin"));
        const std::string b = ReadFile(prog("tools/b"));
        const bool cPresent = fs::exists(prog("c.bin"));
        EXPECT_TRUE(a == "old a" || a == std::string(200000, 'a')) << a.size();
        EXPECT_TRUE(b == "old b" || b == std::string(100000, 'b')) << b.size();
        EXPECT_TRUE(!cPresent || ReadFile(prog("c.bin")) == std::string(1000, 'c'));
        struct stat st {};
        EXPECT_EQ(::stat(prog("tools/b").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        const std::string list = ReadFile(prog("files.lst"));
        EXPECT_TRUE(list == oldList_ || list == newList_) << list;
        const bool allNew = a.size() > 5 && b.size() > 5 && cPresent;
        if (list == newList_) {
            EXPECT_TRUE(allNew);
        }
        mixed = mixed || (!allNew && (a.size() > 5 || b.size() > 5 || cPresent));
    }
    void ExpectNewVersion() {
        EXPECT_EQ(ReadFile(prog("a.bin")), std::string(200000, 'a'));
        EXPECT_EQ(ReadFile(prog("tools/b")), std::string(100000, 'b'));
        EXPECT_EQ(ReadFile(prog("c.bin")), std::string(1000, 'c'));
        EXPECT_EQ(ReadFile(prog("files.lst")), newList_);
        for (const char* name : {"a.bin", "tools/b", "c.bin", "files.lst"}) {
            EXPECT_FALSE(fs::exists(prog(name + std::string(".new")))) << name;
            EXPECT_FALSE(fs::exists(prog(name + std::string(".old")))) << name;
        }
    }
    std::string oldList_, newList_;
};

TEST_F(UpdateInterruptionTest, AConnectionClosedHalfwayLeavesTheOldVersionAndTheNextRunUpdates) {
    InstallOldVersion();
    WriteFile(root("tools/b.halfway"), "");
    LoaderRun run = RunLoader();
    ASSERT_EQ(run.messages.size(), 1u) << run.err;
    EXPECT_EQ(run.messages[0].kind, "warning");
    EXPECT_EQ(ReadFile(prog("a.bin")), "old a");
    EXPECT_EQ(ReadFile(prog("tools/b")), "old b");
    EXPECT_FALSE(fs::exists(prog("tools/b.new")));
    EXPECT_EQ(ReadFile(prog("files.lst")), oldList_);

    fs::remove(root("tools/b.halfway"));
    run = RunLoader();
    ASSERT_EQ(run.messages.size(), 1u) << run.err;
    EXPECT_EQ(run.messages[0].kind, "information");
    ExpectNewVersion();
}

// loader dies right before each of its file-system steps in turn (the leftovers' removal, every
// download's fresh ".new" file, every step of the swap, the stored list), until it gets through.
TEST_F(UpdateInterruptionTest, KilledAtAnyStepTheInstallationIsWholeAndTheNextRunRepairsIt) {
    bool mixed = false;
    int killedRuns = 0;
    for (int step = 1; step < 100; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        InstallOldVersion();
        ::setenv("LD_PRELOAD", KILL_AT_CALL_LIBRARY, 1);
        ::setenv("KORVANE_KILL_FOLDER", dir_.file("prog/").c_str(), 1);
        ::setenv("KORVANE_KILL_AT", std::to_string(step).c_str(), 1);
        const LoaderRun killed = RunLoader();
        for (const char* name : {"LD_PRELOAD", "KORVANE_KILL_FOLDER", "KORVANE_KILL_AT"}) {
            ::unsetenv(name);
        }
        if (killed.exitCode != 128 + 9) {
            ASSERT_EQ(killed.exitCode, 0) << killed.err;
            ExpectNewVersion();
            break;
        }
        ++killedRuns;
        ExpectOldOrNew(mixed);

        const LoaderRun repair = RunLoader();
        EXPECT_EQ(repair.exitCode, 0);
        ExpectNewVersion();
    }
    // The steps were all reached, and some stops fell between two files' swaps.
    EXPECT_GE(killedRuns, 12);
    EXPECT_TRUE(mixed);
}

}  // namespace
}  // namespace korvane
