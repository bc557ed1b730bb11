// loader's start rules, run for real from a program folder of the test's own, with a stand-in
// korvane that writes down how it was started. The update server is not running here: the
// update list cannot be fetched, which ends the run without a word.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "update_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class LoaderTest : public test::UpdateFixture {
  protected:
    // The converter is started detached: give it a moment to write its line.
    std::string startedWith() {
        for (int i = 0; i < 100 && !FileExists(dir_.file("korvane.log")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return test::ReadFile(dir_.file("korvane.log"));
    }
};

TEST_F(LoaderTest, StartedByHandItStartsKorvaneWithUnloop) {
    const test::LoaderRun run = RunLoader({}, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.empty()) << run.err;
    EXPECT_EQ(startedWith(), "-unloop\n");
}

TEST_F(LoaderTest, StartedByKorvaneItStartsNothing) {
    EXPECT_EQ(RunLoader({}, {"-unloop"}).exitCode, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(FileExists(dir_.file("korvane.log")));
}

TEST_F(LoaderTest, AnyOtherArgumentCountsAsStartedByHand) {
    EXPECT_EQ(RunLoader({}, {"-unloop", "extra"}).exitCode, 0);
    EXPECT_EQ(startedWith(), "-unloop\n");
}

TEST_F(LoaderTest, WithoutKorvaneItSaysWhereToGetItAndAsksTheServerNothing) {
    StartServer();
    ServeList(ListOf({Serve("a.bin", "new")}));
    fs::remove(prog("korvane"));
    Settings({{"homepage", "https://example.org/korvane"}});

    const test::LoaderRun run = RunLoader({}, {});
    ASSERT_EQ(run.messages.size(), 1u) << run.err;
    EXPECT_EQ(run.messages[0].kind, "error");
    EXPECT_EQ(run.messages[0].text,
              "The korvane program was not found and could not be started\n"
              "This program is intended to be update and already installed application.\n"
              "You can download korvane at https://example.org/korvane");
    EXPECT_TRUE(run.requests.empty());
    EXPECT_FALSE(fs::exists(prog("a.bin")));
}

}  // namespace
}  // namespace korvane
