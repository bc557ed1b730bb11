/*
 * Runs real child processes through the worker and checks what comes back: exit code, run log,
 * failure flag and reason. ExecuteDos runs one tool and ExecutePipe a producer feeding a consumer;
 * both block until the run ends, and meanwhile call the window's onEvents. The tests use that
 * callback to act in mid-run, pausing, killing or signalling the process named by runningprocid,
 * which is 0 when nothing runs. The results stay in the worker until its next run, so each must be
 * read before another tool is started.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/job/worker.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The arguments that follow are steps the tool carries out in order, such as out:, err:, sleep:
// and exit:.
std::string FakeTool() {
    return test::TestBinDir() + "/fake_tool";
}

// One character of /proc/PID/stat: R, S, T (stopped), Z ...
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a closing one, so the
    // search runs from the end. In "42 (a) b) T 1" the last parenthesis is followed by a space and
    // then the state, T.
    const size_t paren = line.rfind(')');
    // A process that is gone leaves the line empty, which gives '?' instead of a read past its
    // end.
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// Gives each test its own work folder, window and worker, with one queued job whose status column
// can be read back.
class RunnerTest : public ::testing::Test {
  protected:
    RunnerTest() : window_("/tools", dir_.path()), worker_(window_) {
        worker_.workdir = dir_.path();
        worker_.fileprefix = "job";
        worker_.listkey =
            *window_.queue().add({"job.mkv", "/src/job.mkv", "", "", "", "", "", "Muxing"});
    }
    // With no children left waitpid returns -1. A 0 would mean one is still running, and a pid
    // that one had ended without being reaped.
    ~RunnerTest() override {
        // Whatever a test did, no child of ours is left unreaped.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
    std::string log() const { return test::ReadFile(worker_.runLogPath()); }
    std::string status() { return window_.queue().column(worker_.listkey, colStatus); }

    // Must stay first: the window and worker are built from its path, and it is destroyed after
    // them.
    test::TempDir dir_;
    HeadlessWindow window_;
    Form1 worker_;
};

TEST_F(RunnerTest, AMissingProgramReturnsZeroWithAnEmptyLog) {
    // Old text is planted so that an empty log afterwards proves it was cleared although no
    // program started.
    test::WriteFile(worker_.runLogPath(), "output of the previous tool");
    EXPECT_EQ(worker_.ExecuteDos({dir_.file("no-such-tool"), "x"}, false), 0);
    EXPECT_TRUE(FileExists(worker_.runLogPath()));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(worker_.ExecutePipe({dir_.file("none")}, {FakeTool(), "drain"}), 0);
    EXPECT_EQ(worker_.ExecutePipe({FakeTool(), "out:x"}, {dir_.file("none")}), 0);
}

// The flag picks the stream for the log: false for standard output, true for standard error.
TEST_F(RunnerTest, CapturesTheChosenStreamOnly) {
    const std::vector<std::string> tool = {FakeTool(), "out:to stdout", "err:to stderr"};
    worker_.ExecuteDos(tool, false);
    EXPECT_EQ(log(), "to stdout");
    worker_.ExecuteDos(tool, true);
    EXPECT_EQ(log(), "to stderr");
    // Nothing goes to the chosen stream here, so the log must be empty and not still hold the
    // previous run's text.
    worker_.ExecuteDos({FakeTool(), "err:only stderr"}, false);
    EXPECT_EQ(log(), "");
}

TEST_F(RunnerTest, ExitCodesAsTheToolsMeanThem) {
    struct Case {
        std::vector<std::string> steps;
        int expected;
    };
    // A status is one byte, so -2 arrives as 254 and is turned back: 254 - 256 = -2. Death by a
    // signal gives 128 plus its number, 139 for SIGSEGV.
    const Case cases[] = {
        {{"exit:0"}, 0},
        {{"exit:3"}, 3},
        {{"exit:254"}, -2},  // an exit status of -2 comes back as -2
        {{"crash"}, 128 + SIGSEGV},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {FakeTool()};
        argv.insert(argv.end(), c.steps.begin(), c.steps.end());
        EXPECT_EQ(worker_.ExecuteDos(argv, false), c.expected) << c.steps[0];
    }
}

TEST_F(RunnerTest, ChildrenGetOnlyTheirThreeStandardDescriptorsAndNoInput) {
    worker_.ExecuteDos({FakeTool(), "fds"}, false);
    EXPECT_EQ(log(), "3");
    // A tool that reads its input finds it empty at once.
    worker_.ExecuteDos({FakeTool(), "drain"}, false);
    EXPECT_EQ(log(), "0");
}

// The output is far larger than a pipe's buffer, and the exit code must still come through after
// it.
TEST_F(RunnerTest, MegabytesOfOutputLandInTheLog) {
    EXPECT_EQ(worker_.ExecuteDos({FakeTool(), "flood:25000000", "exit:7"}, false), 7);
    EXPECT_EQ(BigFileSize(worker_.runLogPath()), 25000000);
}

TEST_F(RunnerTest, APipeCarriesTheProducersOutputAndReturnsItsCode) {
    // The log holds both streams of the consumer, its byte count and then its error text, but not
    // the producer's "hidden". The code returned is the producer's 5.
    const int code = worker_.ExecutePipe({FakeTool(), "flood:10000000", "err:hidden", "exit:5"},
                                         {FakeTool(), "drain", "err: consumer says"});
    EXPECT_EQ(code, 5);
    EXPECT_EQ(log(), "10000000 consumer says");
}

TEST_F(RunnerTest, APipeWhoseConsumerQuitsEarlyStillEnds) {
    const auto start = Clock::now();
    const int code =
        worker_.ExecutePipe({FakeTool(), "flood:100000000000", "exit:0"}, {FakeTool(), "exit:0"});
    // SIGPIPE is 13, so this is 141; a 0 would mean the producer had reached its exit step.
    EXPECT_EQ(code, 128 + SIGPIPE);  // its writes failed and it ended
    EXPECT_LT(Clock::now() - start, 20s);
}

TEST_F(RunnerTest, PauseResumeAndStopActOnTheRunningTool) {
    std::vector<char> states;
    int events = 0;
    const auto start = Clock::now();
    // Steps through pause, resume and stop, with the length of states as the step number. Each
    // state is read about 200 ms after the action before it, giving the signal time to take
    // effect.
    window_.onEvents = [&] {
        ++events;
        const auto elapsed = Clock::now() - start;
        if (worker_.runningprocid == 0) {
            return;
        }
        if (states.empty() && elapsed > 200ms) {
            ASSERT_TRUE(worker_.pauseTool());
            states.push_back('p');
        } else if (states.size() == 1 && elapsed > 400ms) {
            states.push_back(ProcessState(worker_.runningprocid));
            ASSERT_TRUE(worker_.resumeTool());
        } else if (states.size() == 2 && elapsed > 600ms) {
            states.push_back(ProcessState(worker_.runningprocid));
            // Set before the kill, so that the run ends as a stop with code 0 and not as a tool
            // that died.
            worker_.stopproc = true;
            ASSERT_TRUE(worker_.killTool());
        }
    };
    const int code = worker_.ExecuteDos({FakeTool(), "sleep:30000", "exit:9"}, false);
    EXPECT_EQ(code, 0);  // killed by Stop
    EXPECT_LT(Clock::now() - start, 10s);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1], 'T');  // stopped while paused
    EXPECT_NE(states[2], 'T');
    EXPECT_GT(events, 10);
    EXPECT_EQ(worker_.runningprocid, 0);
    EXPECT_FALSE(worker_.pauseTool());  // nothing runs now
}

TEST_F(RunnerTest, AToolThatDiesOrAConsumerThatFailsMarksTheRunAsFailed) {
    using Args = std::vector<std::string>;
    struct Case {
        std::string name;
        Args producer;  // the only tool when consumer is empty
        Args consumer;
        bool failed;
        int consumercode;
    };
    // Death by a signal fails the run, while a single tool's plain exit code does not. For a
    // consumer any code but 0 fails it, since ExecutePipe returns only the producer's code and the
    // caller would not see it there.
    const Case cases[] = {
        {"clean exit", {FakeTool(), "exit:0"}, {}, false, 0},
        {"exit code only", {FakeTool(), "exit:3"}, {}, false, 0},  // the caller judges it
        {"segfault", {FakeTool(), "crash"}, {}, true, 0},
        {"killed", {FakeTool(), "signal:9"}, {}, true, 0},
        {"pipe clean", {FakeTool(), "flood:100000"}, {FakeTool(), "drain"}, false, 0},
        {"producer killed",
         {FakeTool(), "flood:100000", "signal:9"},
         {FakeTool(), "drain"},
         true,
         0},
        {"consumer fails", {FakeTool(), "flood:100000"}, {FakeTool(), "drain", "exit:1"}, true, 1},
        {"consumer crashes",
         {FakeTool(), "flood:100000"},
         {FakeTool(), "drain", "crash"},
         true,
         128 + SIGSEGV},
        {"consumer killed mid-read",
         {FakeTool(), "flood:100000000000"},
         {FakeTool(), "signal:9"},
         true,
         128 + SIGKILL},
    };
    for (const Case& c : cases) {
        if (c.consumer.empty()) {
            worker_.ExecuteDos(c.producer, false);
        } else {
            worker_.ExecutePipe(c.producer, c.consumer);
            // Checked for pipes only; a single tool has no consumer.
            EXPECT_EQ(worker_.consumercode(), c.consumercode) << c.name;
        }
        EXPECT_EQ(worker_.toolfailed(), c.failed) << c.name;
    }
}

// mencoder catches SIGTERM, closes its file as if the film had ended and exits with 2: a run
// cut off by a signal korvane did not send fails like one the signal killed. The stand-in
// behaves the same; under another tool's name exit 2 is only an exit code for the caller.
TEST_F(RunnerTest, ASignalTheEncoderCaughtFailsTheRun) {
    // The script creates this file after its trap is set, so a signal sent once it exists cannot
    // arrive too early and kill the shell.
    const std::string ready = dir_.file("ready");
    const std::string body = "#!/bin/sh\ntrap 'exit 2' TERM\necho Pos: 1%\ntouch '" + ready +
                             "'\nwhile :; do sleep 0.05; done\n";
    struct Case {
        std::string name;
        bool failed;
    };
    const Case cases[] = {{"mencoder", true}, {"othertool", false}};
    for (const Case& c : cases) {
        const std::string tool = dir_.file(c.name);
        test::WriteFile(tool, body);
        ::chmod(tool.c_str(), 0755);
        // Left over from the first case, the file would let the second signal go out before the
        // new script has set its trap.
        std::remove(ready.c_str());
        bool sent = false;
        window_.onEvents = [&] {
            if (!sent && worker_.runningprocid != 0 && FileExists(ready)) {
                sent = ::kill(worker_.runningprocid, SIGTERM) == 0;
            }
        };
        EXPECT_EQ(worker_.ExecuteDos({tool, "film.mkv"}, false), 2) << c.name;
        EXPECT_TRUE(sent) << c.name;
        EXPECT_EQ(worker_.toolfailed(), c.failed) << c.name;
        if (c.failed) {
            EXPECT_EQ(worker_.toolreason(), "mencoder was interrupted by a signal");
        }
    }
    // The callback refers to variables of the loop that no longer exist, so it must not stay in
    // the window.
    window_.onEvents = nullptr;
}

// A tool that writes nothing for the stall limit is ended with its process group, and the run
// fails with the reason; one that keeps writing runs on however long it takes.
TEST_F(RunnerTest, AToolThatWritesNothingForTheStallLimitIsEnded) {
    worker_.stalllimit = 1;
    const std::string writer = dir_.file("writer");
    test::WriteFile(writer,
                    "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
                    "echo \"Pos: $i%\"; sleep 0.15; done\n");
    ::chmod(writer.c_str(), 0755);
    using Args = std::vector<std::string>;
    struct Case {
        std::string name;
        Args producer;
        Args consumer;  // empty: a single tool
        bool stalled;
    };
    const Case cases[] = {
        {"silent tool", {FakeTool(), "sleep:600000"}, {}, true},
        {"steady writer", {writer}, {}, false},
        {"silent producer", {FakeTool(), "sleep:600000"}, {FakeTool(), "drain"}, true},
        {"writing producer", {writer}, {FakeTool(), "drain"}, false},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        if (c.consumer.empty()) {
            worker_.ExecuteDos(c.producer, false);
        } else {
            worker_.ExecutePipe(c.producer, c.consumer);
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        if (c.stalled) {
            // Ended once the limit has passed, within the watch's look-ups after it (one a
            // second) and the machine's slack, not when some longer time has.
            EXPECT_GE(took.count(), 1.0) << c.name;
            EXPECT_LT(took.count(), 5.0) << c.name << ": ended after " << took.count() << " s";
        }
        EXPECT_EQ(worker_.toolstalled(), c.stalled) << c.name;
        EXPECT_EQ(worker_.toolfailed(), c.stalled) << c.name;
        if (c.stalled) {
            EXPECT_EQ(worker_.toolreason(), "wrote nothing for 1 seconds and was ended as hung")
                << c.name;
        }
    }
}

// The stream the run log does not keep still gives the tool's last error line for the user.
TEST_F(RunnerTest, TheToolsLastErrorLineIsKept) {
    // The reason is the last line that is not blank: the empty line at the end and the earlier
    // "reading" are passed over. It comes from standard error although the log keeps standard
    // output.
    worker_.ExecuteDos(
        {FakeTool(), "out:report",
         "err:reading\r\ncannot write \"x.ts\": No space left on device\n\n", "exit:1"},
        false);
    EXPECT_EQ(log(), "report");
    EXPECT_EQ(worker_.toolreason(), "cannot write \"x.ts\": No space left on device");
    // The file that caught the other stream must not outlive the run.
    EXPECT_FALSE(FileExists(worker_.tempFile(".err.txt")));
    // With standard error going to the log, standard output is the other stream and supplies the
    // reason.
    worker_.ExecuteDos({FakeTool(), "out:only a report"}, true);
    EXPECT_EQ(worker_.toolreason(), "only a report");
    // A silent run must clear the reason, or the previous tool's words would be shown for it.
    worker_.ExecuteDos({FakeTool(), "exit:0"}, false);
    EXPECT_EQ(worker_.toolreason(), "");
}

TEST_F(RunnerTest, PauseAndStopReachTheChildrenOfTheTool) {
    const std::string pidfile = dir_.file("child.pid");
    pid_t child = 0;
    char pausedState = '?';
    // Works in two steps over separate calls: pause once the child's pid can be read, then look at
    // the child and stop. The text of a pid file not yet filled converts to 0, so the step is
    // tried again on the next call.
    window_.onEvents = [&] {
        if (worker_.runningprocid == 0 || worker_.stopproc) {
            return;
        }
        if (child == 0) {
            child = std::atoi(test::ReadFile(pidfile).c_str());
            if (child > 0) {
                ASSERT_TRUE(worker_.pauseTool());
            }
        } else if (pausedState == '?') {
            pausedState = ProcessState(child);
            worker_.stopproc = true;
            ASSERT_TRUE(worker_.killTool());
        }
    };
    const auto start = Clock::now();
    EXPECT_EQ(worker_.ExecuteDos({FakeTool(), "fork:" + pidfile, "sleep:30000"}, false), 0);
    EXPECT_LT(Clock::now() - start, 10s);
    ASSERT_GT(child, 0);
    EXPECT_EQ(pausedState, 'T');
    EXPECT_FALSE(worker_.toolfailed());  // Stop's own kill is no failure
    // The hung child died with the tool: gone, or a zombie waiting for its new parent.
    bool gone = false;
    // The child's death may show a little after the run ends, so this polls for up to 200 x 10 ms
    // = 2 s. Signal 0 sends nothing and only asks whether the process exists.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::kill(child, 0) != 0 || ProcessState(child) == 'Z';
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST_F(RunnerTest, PausingAPipeRunPausesTheProducerThenTheConsumer) {
    test::TempDir pids;
    std::vector<pid_t> seen;
    // Notes each change of runningprocid: the producer's pid comes first, then the consumer's. The
    // consumer sleeps after draining its input, so it outlives the producer long enough to be
    // seen.
    window_.onEvents = [&] {
        if (worker_.runningprocid != 0 && (seen.empty() || seen.back() != worker_.runningprocid)) {
            seen.push_back(worker_.runningprocid);
        }
    };
    worker_.ExecutePipe({FakeTool(), "pidfile:" + pids.file("producer"), "sleep:300"},
                        {FakeTool(), "pidfile:" + pids.file("consumer"), "drain", "sleep:300"});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::to_string(seen[0]), test::ReadFile(pids.file("producer")));
    EXPECT_EQ(std::to_string(seen[1]), test::ReadFile(pids.file("consumer")));
}

TEST_F(RunnerTest, AToolThatEndsWhilePausedStopsTheJob) {
    window_.setPstatus("Muxing");
    // Sets the caption and status of a pause without stopping the process, so the tool runs to its
    // end while the window says Paused. The run must then set stopproc and put back the caption
    // and the status given to setPstatus.
    window_.onEvents = [&] {
        if (window_.pauseCaption() == "Pause" && worker_.runningprocid != 0) {
            window_.setPauseCaption("Resume");
            window_.queue().setColumn(worker_.listkey, colStatus, "Paused");
        }
    };
    EXPECT_EQ(worker_.ExecuteDos({FakeTool(), "sleep:100"}, false), 0);
    EXPECT_TRUE(worker_.stopproc);
    EXPECT_EQ(window_.pauseCaption(), "Pause");
    EXPECT_EQ(status(), "Muxing");
}

TEST_F(RunnerTest, MonitorsTickAndTheWindowIsServedWhileAToolRuns) {
    int ticks = 0;
    int events = 0;
    worker_.monitorTickHook = [&](Monitor m) {
        EXPECT_EQ(m, Monitor::tsprogress);
        ++ticks;
    };
    window_.onEvents = [&] { ++events; };
    worker_.monitors().enable(Monitor::tsprogress);
    worker_.ExecuteDos({FakeTool(), "sleep:1300"}, false);
    // Ticks fall due at 500 and 1000 ms of the 1300 ms run; a third is allowed for a slow machine.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 3);
    EXPECT_GT(events, 20);
}

TEST_F(RunnerTest, MultiWaitTimesOut) {
    // Forked here and not by the worker, so the test ends and reaps the child itself before the
    // fixture's destructor looks for leftovers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_EQ(worker_.MultiWait(100, {child}), Form1::kWaitTimeout);
    ::kill(child, SIGKILL);
    // A limit of -1 waits for as long as it takes, and 0 says the child has ended.
    EXPECT_EQ(worker_.MultiWait(-1, {child}), 0);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace korvane
