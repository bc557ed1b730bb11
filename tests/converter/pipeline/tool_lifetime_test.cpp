// A korvane that is killed takes its tools with it: no analyser, muxer or helper of theirs
// goes on running (and writing) after it.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/spawn.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True while pid names a process that has not ended (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

TEST(ToolLifetime, AKilledKorvaneLeavesNoToolRunning) {
    struct Case {
        std::string name;
        std::string analyser;  // what stands in for Debian's mediainfo ("" for the real one)
        std::string muxer;     // the tool folder's tsmuxer ("" for the real one)
    };
    // Each stand-in writes its own process id and its parent's, then waits for ever.
    const std::string hang = "echo $$ $PPID > \"$KORVANE_TEST_PIDS\"\nexec sleep 300";
    const Case cases[] = {
        // Behind the mediainfo adapter: korvane -> adapter -> analyser.
        {"analysis", "#!/bin/sh\n" + hang + "\n", ""},
        // The mux run; the stream listing (one argument) is the real muxer's.
        {"mux", "", "[ $# -ge 2 ] || exec '" + test::ToolsDir() + "/tsmuxer' \"$@\"\n" + hang},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir.file(folder));
        }
        const std::string source = dir.file("src/film.mkv");
        fs::copy_file(test::MediaFile("small.mkv"), source);
        std::map<std::string, std::string> replaced;
        if (!c.muxer.empty()) {
            replaced["tsmuxer"] = c.muxer;
        }
        test::TempDir toolDir;
        const std::string tools = test::ToolFolder(toolDir, replaced);
        fs::create_directories(dir.file("bin"));
        fs::copy_file(test::BinDir() + "/korvane", dir.file("bin/korvane"));
        fs::create_directory_symlink(tools, dir.file("bin/tools"));
        std::vector<std::string> env = {"/usr/bin/env", "XDG_CONFIG_HOME=" + dir.file("config"),
                                        "KORVANE_TEST_PIDS=" + dir.file("pids")};
        if (!c.analyser.empty()) {
            test::WriteFile(dir.file("analyser"), c.analyser);
            fs::permissions(dir.file("analyser"), fs::perms::owner_all);
            env.push_back("KORVANE_MEDIAINFO_CLI=" + dir.file("analyser"));
        }
        for (const std::string& arg :
             {dir.file("bin/korvane"), std::string("--batch"), std::string("--temp"),
              dir.file("temp"), std::string("--dest"), dir.file("dest"), source}) {
            env.push_back(arg);
        }
        const pid_t korvane = SpawnProcess(env, {});
        ASSERT_GT(korvane, 0);
        // Wait for the stand-in to write its ids (a minute at most on a loaded machine).
        pid_t tool = 0, parent = 0;
        for (int i = 0; i < 600 && tool == 0; ++i) {
            std::this_thread::sleep_for(100ms);
            std::ifstream ids(dir.file("pids"));
            if (!(ids >> tool >> parent)) {
                tool = 0;
            }
        }
        ASSERT_NE(tool, 0) << "the stand-in never ran";
        ASSERT_TRUE(Alive(tool));
        ::kill(korvane, SIGKILL);
        ::waitpid(korvane, nullptr, 0);
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(Alive(tool)) << "the tool outlived korvane";
        EXPECT_FALSE(Alive(parent)) << "the tool's parent outlived korvane";
        for (pid_t left : {tool, parent}) {
            if (left != korvane && Alive(left)) {
                ::kill(left, SIGKILL);
            }
        }
    }
}

}  // namespace
}  // namespace korvane
