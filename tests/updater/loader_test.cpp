// loader's start rules, run for real from a program folder of the test's own, with a stand-in
// korvane that writes down how it was started.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(test::BinDir() + "/loader", dir_.file("loader"));
        fs::copy_file(test::TestBinDir() + "/fake_tool", dir_.file("korvane"));
        fs::permissions(dir_.file("loader"), fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(dir_.file("korvane"), fs::perms::owner_all, fs::perm_options::add);
    }
    test::RunResult loader(const std::vector<std::string>& args) {
        ::setenv("FAKE_TOOL_LOG", dir_.file("korvane.log").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        std::vector<std::string> argv = {dir_.file("loader")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto result = test::Run(argv);
        ::unsetenv("FAKE_TOOL_LOG");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        return result;
    }
    // The converter is started detached: give it a moment to write its line.
    std::string startedWith() {
        for (int i = 0; i < 100 && !FileExists(dir_.file("korvane.log")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return test::ReadFile(dir_.file("korvane.log"));
    }
    test::TempDir dir_;
};

TEST_F(LoaderTest, StartedByHandItStartsKorvaneWithUnloop) {
    EXPECT_EQ(loader({}).exitCode, 0);
    EXPECT_EQ(startedWith(), "-unloop\n");
}

TEST_F(LoaderTest, StartedByKorvaneItStartsNothing) {
    EXPECT_EQ(loader({"-unloop"}).exitCode, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(FileExists(dir_.file("korvane.log")));
}

TEST_F(LoaderTest, AnyOtherArgumentCountsAsStartedByHand) {
    EXPECT_EQ(loader({"-unloop", "extra"}).exitCode, 0);
    EXPECT_EQ(startedWith(), "-unloop\n");
}

}  // namespace
}  // namespace korvane
