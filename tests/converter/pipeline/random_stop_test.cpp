// Stop at a random moment of each tool run of a real conversion that runs many tools:
// whatever tool was running, nothing of the user's is lost, nothing the job made is left, and
// no tool keeps running.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "converter/batch/headless_window.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/tools/unrar/fixture_member.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Processes other than this one whose command line mentions text.
std::vector<std::string> ProcessesMentioning(const std::string& text) {
    std::vector<std::string> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        std::string cmdline = test::ReadFile("/proc/" + std::string(entry->d_name) + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) {
            found.push_back(std::string(entry->d_name) + ": " + cmdline);
        }
    }
    ::closedir(proc);
    return found;
}

// Bytes of every file under the folders: how far the job has written.
uintmax_t BytesUnder(const std::vector<std::string>& folders) {
    uintmax_t total = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // Files come and go while the job runs: whatever cannot be read counts nothing.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code error;
            if (it->is_regular_file(error)) {
                const uintmax_t size = it->file_size(error);
                total += error ? 0 : size;
            }
        }
    }
    return total;
}

// One tool run of a job as the window saw it.
struct ToolRun {
    int64_t ms = 0;         // how long it ran
    uintmax_t before = 0;   // bytes in the temp and destination folders when it started
    uintmax_t written = 0;  // the most they held while it ran
};

// Where to press Stop: in the job's tool run number `run` (from 0, in the order the job starts
// them) once the folders hold `bytes`, or for a run that writes little once it has run for
// `afterMs`; at once in whatever runs next should the run end sooner.
struct StopPoint {
    size_t run = 0;
    std::optional<uintmax_t> bytes;
    int64_t afterMs = 0;
};

// What one conversion shows.
struct Outcome {
    std::string status;
    std::vector<ToolRun> runs;
    bool stopped = false;  // the Stop button acted while a tool ran
    std::string during;    // the job's status when it did
};

class RandomStopTest : public ::testing::Test {
  protected:
    RandomStopTest() {
        for (const char* folder : {"src", "dest", "temp"}) {
            fs::create_directories(dir_.file(folder));
        }
        // An archive of a film with DTS audio, cut into parts: unrar lists and extracts, the
        // analyser and the muxer read, the decoder feeds the DTS wrapper through a pipe, and
        // the muxer writes its parts into the destination.
        archive_ = test::StoredRar4({{"Film.mkv", test::ReadFile(test::MediaFile("dts.mkv"))}})[0];
        test::WriteFile(source(), archive_);
    }
    std::string source() const { return dir_.file("src/film.rar"); }

    // Converts the archive, pressing Stop at the given point.
    Outcome convert(std::optional<StopPoint> stop) {
        JobSettings settings;
        settings.tempdir = dir_.file("temp");
        settings.destdir = dir_.file("dest");
        HeadlessWindow window(test::ToolsDir(), dir_.file("temp"));
        const std::string key = *doaddfile(window.queue(), source(), settings, false);
        window.queue().setColumn(key, colSplit, "1024");
        Outcome outcome;
        pid_t tool = 0;
        Clock::time_point started;
        // The window's events come every few milliseconds while a tool runs.
        window.onEvents = [&] {
            Form1* worker = window.runningWorker();
            const pid_t now = worker ? worker->runningprocid : 0;
            const uintmax_t bytes = BytesUnder({dir_.file("temp"), dir_.file("dest")});
            if (now != tool) {
                tool = now;
                if (tool != 0) {
                    outcome.runs.push_back({0, bytes, bytes});
                    started = Clock::now();
                }
            }
            if (tool == 0) {
                return;
            }
            ToolRun& current = outcome.runs.back();
            current.ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count();
            current.written = std::max(current.written, bytes);
            if (!stop || outcome.stopped || worker->stopproc) {
                return;
            }
            const size_t index = outcome.runs.size() - 1;
            const bool due = index > stop->run ||
                             (index == stop->run &&
                              (stop->bytes ? bytes >= *stop->bytes : current.ms >= stop->afterMs));
            if (due) {
                outcome.stopped = true;
                outcome.during = window.queue().column(key, colStatus);
                window.stopbtn();
            }
        };
        window.runQueue(0);
        outcome.status = window.queue().column(key, colStatus);
        return outcome;
    }

    test::TempDir dir_;
    std::string archive_;
};

TEST_F(RandomStopTest, StopAtAnyMomentLosesNothingAndLeavesNothing) {
    // The whole job once: that it converts, and which tool runs it makes for how long.
    const Outcome whole = convert(std::nullopt);
    ASSERT_EQ(whole.status, "Completed");
    ASSERT_TRUE(fs::exists(dir_.file("dest/Film.part2.mpg")));
    ASSERT_GE(whole.runs.size(), 5u) << "unrar twice, the analyser, the muxer twice, the pipe";
    fs::remove_all(dir_.file("dest"));
    fs::create_directories(dir_.file("dest"));

    // Once in every tool run of the job, at a point in it drawn from a fixed seed: in what the
    // run writes, or in its time when it writes little.
    std::mt19937 random(20240611);
    for (size_t k = 0; k < whole.runs.size(); ++k) {
        const ToolRun& baseline = whole.runs[k];
        StopPoint stop;
        stop.run = k;
        std::string where;
        if (baseline.written > baseline.before + 65536) {
            stop.bytes =
                std::uniform_int_distribution<uintmax_t>(baseline.before, baseline.written)(random);
            where = std::to_string(*stop.bytes - baseline.before) + " of " +
                    std::to_string(baseline.written - baseline.before) + " bytes written";
        } else {
            stop.afterMs = std::uniform_int_distribution<int64_t>(0, baseline.ms)(random);
            where = std::to_string(stop.afterMs) + " of " + std::to_string(baseline.ms) + " ms";
        }
        SCOPED_TRACE("Stop in tool run " + std::to_string(k) + " after " + where);
        const Outcome run = convert(stop);
        // A last tool that ends sooner than it did the first time leaves nothing to stop.
        EXPECT_EQ(run.status, run.stopped ? "Stopped" : "Completed") << "during " << run.during;
        EXPECT_TRUE(test::ReadFile(source()) == archive_) << "the source changed";
        if (run.stopped) {
            EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << "output left during " << run.during;
        }
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << "temp files left during " << run.during;
        // A killed tool is gone at once; allow the system a moment to take it down.
        std::vector<std::string> running = ProcessesMentioning(dir_.path());
        for (int i = 0; i < 40 && !running.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            running = ProcessesMentioning(dir_.path());
        }
        EXPECT_TRUE(running.empty()) << ::testing::PrintToString(running);
        fs::remove_all(dir_.file("dest"));
        fs::create_directories(dir_.file("dest"));
    }
}

}  // namespace
}  // namespace korvane
