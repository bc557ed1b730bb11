// korvane --batch run for real: the program, its tool folder, media made by ffmpeg.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/settings_store.h"
#include "common/spawn.h"
#include "converter/queue/config_rules.h"
#include "tests/support/batch_ending.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Gives each test its own source, destination, temp and configuration folders. XDG_CONFIG_HOME is
// set in the test process and inherited by the korvane it starts, so a run reads the settings in
// this folder and not those of the user.
class BatchRunTest : public ::testing::Test {
  protected:
    BatchRunTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~BatchRunTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // copy_file throws if the target exists, so a test must use a new path for each film.
    void makeFilm(const std::string& path) { fs::copy_file(test::MediaFile("small.mkv"), path); }
    // The fixed options go first, so that args may end in paths or contain "--" without swallowing
    // them.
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
    // A folder scan has to pass over this file without queueing it or failing the run.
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
    // Exit code 1 means that the run started and a job failed; the refused command lines below
    // exit with 2. Job statuses are looked for on standard output, refusals on standard error.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("broken.mkv: No valid video track found!"), std::string::npos)
        << failed.out;

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A text file named directly is refused, unlike one met while scanning a folder.
    const Case cases[] = {
        {{"--dest", dir_.file("missing"), dir_.file("src")}, "destination folder"},
        {{"--dest", dir_.file("dest"), dir_.file("src/notes.txt")}, "not an MKV, RAR or TS"},
        {{"--dest", dir_.file("dest"), "--set", "bogus=1", dir_.file("src")}, "unknown setting"},
    };
    // The file must exist before the loop runs, so that it is refused for its kind and not for
    // being missing.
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

// One character of /proc/PID/stat: S, T (stopped), Z ...; '?' when the process is gone.
char StateOf(pid_t pid) {
    const std::string line = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is searched for. In "12 (a) b) S 1" the state is the character two places after it.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// Tries 500 times with 10 ms between, about five seconds, then once more after the last sleep. It
// only returns false on a timeout, so the caller has to check the result.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The terminal stops a run while its first job's tool works: Ctrl-C, or the terminal closed
// after a Ctrl-Z and fg (which pause and resume the tool with korvane). Either way the job
// stops, the next is cancelled, the tool goes and nothing is left in the temp or destination
// folder.
TEST_F(BatchRunTest, CtrlCOrAClosedTerminalStopsTheRunningJobAndCancelsTheRest) {
    // A program folder whose media reader takes its time, so that the signal lands mid-run.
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

    struct Case {
        const char* what;
        bool pauseFirst;  // Ctrl-Z and fg before the stop
        int stop;
    };
    const Case cases[] = {{"Ctrl-C", false, SIGINT}, {"Ctrl-Z, fg, terminal closed", true, SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The signal number in the name keeps the second case from reading the pid that the first
        // one left behind.
        const std::string toolPid = dir_.file(std::string("tool.pid.") + std::to_string(c.stop));
        // The child writes its standard output into this pipe. The test closes its own copy of the
        // write end after the spawn, otherwise the read loop at the end would never see end of
        // file.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ::setenv("FAKE_TOOL_SLEEP_MS", "30000", 1);
        ::setenv("FAKE_TOOL_PIDFILE", toolPid.c_str(), 1);
        // The FAKE_TOOL variables are set only around this call: korvane and the tool it starts
        // inherit them, and programs run later do not. The 30-second sleep is far longer than the
        // rest of the case should take.
        const pid_t pid = SpawnProcess(
            {bin + "/korvane", "--batch", "--temp", dir_.file("temp"), "--dest", dir_.file("dest"),
             dir_.file("src/first.mkv"), dir_.file("src/second.mkv")},
            {-1, out[1], -1});
        ::unsetenv("FAKE_TOOL_SLEEP_MS");
        ::unsetenv("FAKE_TOOL_PIDFILE");
        ::close(out[1]);
        ASSERT_GT(pid, 0);
        // Wait until the first job runs its tool.
        std::string printed;
        char buffer[4096];
        // A line may arrive in pieces, so the text is collected and searched as a whole. If
        // korvane ends early, read returns 0 and the test fails with what was printed instead of
        // hanging.
        while (printed.find("first.mkv: Processing") == std::string::npos) {
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            ASSERT_GT(got, 0) << printed;
            printed.append(buffer, size_t(got));
        }
        pid_t tool = 0;
        // The status line can appear before the tool has written its pid. Until then atoi gives 0
        // and the wait goes on.
        ASSERT_TRUE(WaitFor([&] {
            tool = std::atoi(test::ReadFile(toolPid).c_str());
            return tool > 0;
        }));

        if (c.pauseFirst) {
            ::kill(pid, SIGTSTP);
            // The signal goes to korvane alone, so the tool can reach state T only if korvane
            // passes the pause on. The same holds for resuming.
            EXPECT_TRUE(WaitFor([&] { return StateOf(pid) == 'T' && StateOf(tool) == 'T'; }))
                << StateOf(pid) << StateOf(tool);
            ::kill(pid, SIGCONT);
            EXPECT_TRUE(WaitFor([&] { return StateOf(pid) != 'T' && StateOf(tool) != 'T'; }))
                << StateOf(pid) << StateOf(tool);
        }
        const auto start = std::chrono::steady_clock::now();
        ::kill(pid, c.stop);
        // Reads until the write ends of the pipe are closed. Draining it also keeps korvane from
        // blocking on a full pipe while it shuts down.
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            printed.append(buffer, size_t(got));
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Ten seconds is well under the tool's 30-second sleep, so a korvane that merely waited
        // for the tool to finish would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // korvane has to exit by itself with code 1; being killed by the signal would make
        // WIFEXITED false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        for (const char* line :
             {"second.mkv: Cancelled", "first.mkv: Stopping", "first.mkv: Stopped"}) {
            EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
        }
        // Z counts as gone too: the tool has ended, but whichever process inherited it may not
        // have reaped it yet.
        EXPECT_TRUE(WaitFor([&] { return StateOf(tool) == '?' || StateOf(tool) == 'Z'; }));
        // Both folders are shared by the two cases, so anything left by the first would also spoil
        // the checks of the second.
        EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
        EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
    }
}

TEST_F(BatchRunTest, MissingAndDanglingPathsAreNamedWhileTheOthersConvert) {
    makeFilm(dir_.file("src/-dash.mkv"));
    // The target is never created, so the link exists while the file behind it does not.
    fs::create_symlink(dir_.file("src/gone.mkv"), dir_.file("src/dangling.mkv"));
    // Relative names, as typed in the source folder.
    const std::string cwd = fs::current_path();
    // The child inherits the working directory, which is what makes the bare names below resolve.
    // It is put back before the checks, so a failing check cannot leave later tests in a folder
    // that gets deleted.
    fs::current_path(dir_.file("src"));
    // Without "--" the name -dash.mkv would be taken for an option.
    const auto r =
        batch({"--dest", dir_.file("dest"), "--", "-dash.mkv", "dangling.mkv", "nowhere.mkv"});
    fs::current_path(cwd);
    // Bad paths beside a good one do not stop the run: the good film converts, and the exit code 1
    // tells that something was left out.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(test::CompletedWithoutWarnings(r, "-dash.mkv"));
    EXPECT_GT(BigFileSize(dir_.file("dest/-dash.mpg")), 0);
    EXPECT_NE(r.err.find("dangling.mkv is a broken link"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nowhere.mkv does not exist"), std::string::npos) << r.err;
}

TEST_F(BatchRunTest, AnExistingOutputIsKeptWithItsReasonUnlessOverwriteIsGiven) {
    makeFilm(dir_.file("src/film.mkv"));
    const std::string output = dir_.file("dest/film.mpg");
    // These 18 bytes make the two outcomes easy to tell apart: the text must survive the first run
    // unchanged, and the second must leave more than 1000 bytes.
    test::WriteFile(output, "the earlier output");

    const auto kept = batch({"--dest", dir_.file("dest"), dir_.file("src/film.mkv")});
    // Keeping the earlier output is a skip, not a failure, so the exit code is 0.
    EXPECT_EQ(kept.exitCode, 0) << kept.out << kept.err;
    EXPECT_NE(kept.out.find("film.mkv: Skipped: The output " + output +
                            " already exists (\"Ignore Already Converted\" is on).\n"),
              std::string::npos)
        << kept.out;
    EXPECT_EQ(kept.out.find("Muxing"), std::string::npos) << kept.out;
    EXPECT_EQ(test::ReadFile(output), "the earlier output");

    const auto replaced =
        batch({"--dest", dir_.file("dest"), "--overwrite", dir_.file("src/film.mkv")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
    EXPECT_NE(replaced.out.find("film.mkv: Completed\n"), std::string::npos) << replaced.out;
    EXPECT_GT(BigFileSize(output), 1000);
    // Each job is announced with its place in the queue.
    EXPECT_NE(replaced.out.find("Job 1 of 1: " + dir_.file("src/film.mkv") + "\n"),
              std::string::npos)
        << replaced.out;
}

// Settings the window would refuse, from the store or from --set, and values a key does not
// take: refused with the window's own message (or the key and its values), exit 2, nothing
// queued and nothing written.
TEST_F(BatchRunTest, RefusedSettingsAndValuesQueueNothing) {
    makeFilm(dir_.file("src/film.mkv"));
    // Takes the expected message from the rules themselves: starts from inputs with usable
    // folders, applies the row's change and returns the first conflict. If the rules accept the
    // combination, the result is "(accepted)", which the run's error output should not contain, so
    // the row fails instead of passing unnoticed.
    const auto windowSays = [&](const std::function<void(ConfigInputs&)>& set) {
        ConfigInputs in;
        in.filesource = dir_.file("src/film.mkv");
        in.dirdest = dir_.file("dest");
        in.tempdir = dir_.file("temp");
        set(in);
        const auto refusal = FirstConfigConflict(in);
        return refusal ? refusal->message : std::string("(accepted)");
    };
    struct Case {
        std::vector<std::string> sets;
        std::string message;
    };
    // The first five rows combine values that are each allowed but conflict together or with the
    // defaults. The rest hold a value outside the key's list or range, or text that is not a whole
    // number, and expect the accepted values to be named.
    const Case cases[] = {
        {{"outputtype=1", "vcodec=1"}, windowSays([](ConfigInputs& in) {
             in.outputtype = 1;
             in.vcodec = 1;
         })},
        {{"outputtype=2", "splitsize=2"}, windowSays([](ConfigInputs& in) {
             in.outputtype = 2;
             in.splitsize = 2;
         })},
        {{"vcodec=1", "usepcm=1"}, windowSays([](ConfigInputs& in) {
             in.vcodec = 1;
             in.usepcm = true;
         })},
        {{"subsrt=1"}, windowSays([](ConfigInputs& in) { in.subsrt = true; })},
        {{"sublang=110", "transcode=2"}, windowSays([](ConfigInputs& in) {
             in.sublang = 110;
             in.transcode = 2;
         })},
        {{"outputtype=99"},
         "outputtype=99 is not a value of Output Type: outputtype takes 0 "
         "(File), 1 (AVCHD - Disc), 2 (AVCHD - USB)"},
        {{"vcodec=7"}, "vcodec takes 0 (MPEG-2 (Fast)), 1 (XviD (Medium)), 2 (x264 (Slow)), 3"},
        {{"splitsize=999"}, "splitsize takes 0 (None), 1 (FAT32 (4GB))"},
        {{"transcode=abc"},
         "transcode=abc is not a value of Video Transcoding: transcode takes "
         "0 (Automatic), 1 (Always), 2 (Never)"},
        {{"usem2ts=2"}, "usem2ts takes 0 (off), 1 (on)"},
        {{"audlang=-1"}, "audlang takes 0 to 451"},
        {{"sublang=1.5"}, "sublang takes 0 to 452"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--dest", dir_.file("dest")};
        for (const std::string& set : c.sets) {
            // Each setting gets its own --set, so a conflict has to be found after all of them are
            // read, whichever comes last.
            args.insert(args.end(), {"--set", set});
        }
        args.push_back(dir_.file("src/film.mkv"));
        const auto r = batch(args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_EQ(r.out.find("Queued"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << c.message;
    }
    // Stored by an earlier window, the same combination is refused too.
    fs::create_directories(dir_.file("config/korvane"));
    // Written after the loop so that these stored values cannot mix with the rows above, which
    // rely on the defaults for keys they do not set. No --set is given in the run that follows.
    test::WriteFile(dir_.file("config/korvane/korvane.conf"), "[config]\noutputtype=1\nvcodec=1\n");
    const auto stored = batch({"--dest", dir_.file("dest"), dir_.file("src/film.mkv")});
    EXPECT_EQ(stored.exitCode, 2);
    EXPECT_NE(stored.err.find("Transcoding Codec cannot be XviD when Output Type is AVCHD!"),
              std::string::npos)
        << stored.err;
    EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
}

TEST_F(BatchRunTest, ListSettingsNamesEveryKeyAndValue) {
    const auto r = batch({"--list-settings"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const SettingKey& key : SettingsStore::Keys()) {
        // The newline put in front of the output lets a key on the very first line match as well.
        // Asking for a newline before and two spaces after the key keeps it from matching inside a
        // title or a longer key.
        EXPECT_NE(("\n" + r.out).find("\n" + std::string(key.key) + "  "), std::string::npos)
            << key.key;
    }
    // The multi-line texts check that values stand directly under their key, in order and without
    // gaps.
    for (const char* line : {"outputtype  Output Type\n    0  File\n    1  AVCHD - Disc\n"
                             "    2  AVCHD - USB\n",
                             "    3  x264 High Bitrate (Slow)\n", "    7  Memory Stick (4GB)\n",
                             "    109  English (ENG)\n",
                             "sublang  Preferred Subtitle Language\n"
                             "    0  None\n    1  Abkhazian (ABK)\n",
                             "usepcm  Use PCM instead of AC3\n    0  off\n    1  on\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
}

// A name holding a line break prints on one line, escaped: it cannot forge a status line.
TEST_F(BatchRunTest, ControlCharactersInNamesAreEscaped) {
    // The name holds a real line feed and a real escape byte; the expected text below has them
    // spelled out as \\n and \\x1b with visible backslashes.
    test::WriteFile(dir_.file("src/bad\nline.mkv: Completed\x1b[2K.mkv"), "no matroska here");
    const auto r = batch({"--dest", dir_.file("dest"), dir_.file("src")});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("bad\\nline.mkv: Completed\\x1b[2K.mkv: No valid video track found!\n"),
              std::string::npos)
        << r.out;
    // Printed raw, the line feed would start a new line reading "line.mkv: Completed", just like a
    // real status.
    EXPECT_EQ(r.out.find("\nline.mkv"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// Recordings in numbered segments, given alone or as a folder: the set runs from its lowest
// number in any case, one job per set, and a gap ends the join with a warning that names the
// missing segment.
TEST_F(BatchRunTest, SegmentSetsInAnyCaseWithGaps) {
    const std::string ts = test::ReadFile(test::MediaFile("film.ts"));
    // Rounds down to whole 188-byte packets so that no packet is cut in two: 1000000 bytes hold
    // 5319 packets, a quarter is 1329 of them, or 249852 bytes.
    const size_t quarter = ts.size() / 188 / 4 * 188;
    // Writes quarter parts[i] of the recording as names[i]. Part 3 runs to the end of the file and
    // so takes up the packets lost in rounding. Leaving a number out of parts makes a real hole in
    // the recording.
    const auto split = [&](const std::string& folder, const std::vector<std::string>& names,
                           const std::vector<int> parts) {
        fs::create_directories(folder);
        for (size_t i = 0; i < names.size(); ++i) {
            const size_t from = size_t(parts[i]) * quarter;
            test::WriteFile(folder + "/" + names[i],
                            ts.substr(from, parts[i] == 3 ? std::string::npos : quarter));
        }
    };
    const auto seconds = [](const std::string& path) {
        const std::string text = test::Ffprobe({"-show_entries", "format=duration", path});
        // Reads the number after the equals sign of "duration=...". Without one, npos + 1 wraps to
        // 0 and the whole text is tried, which gives 0 if it does not start with a number.
        return std::atof(text.substr(text.find('=') + 1).c_str());
    };
    const double whole = seconds(test::MediaFile("film.ts"));

    // Upper case, the second segment given: the whole recording.
    split(dir_.file("upper"), {"REC.0000.TS", "REC.0001.TS", "REC.0002.TS", "REC.0003.TS"},
          {0, 1, 2, 3});
    // The second segment is given, but the job is named after the lowest one and the output after
    // the stem alone. A length close to the whole recording shows that the quarters before and
    // after the given one were joined too.
    const auto upper = batch({"--dest", dir_.file("dest"), dir_.file("upper/REC.0001.TS")});
    EXPECT_EQ(upper.exitCode, 0) << upper.out << upper.err;
    EXPECT_NE(upper.out.find("REC.0000.TS: Completed\n"), std::string::npos) << upper.out;
    EXPECT_NEAR(seconds(dir_.file("dest/REC.mpg")), whole, 0.3);

    // A folder whose set starts at 0005, in upper case: one job.
    split(dir_.file("from5"), {"tv.0005.TS", "tv.0006.TS", "tv.0007.TS", "tv.0008.TS"},
          {0, 1, 2, 3});
    const auto from5 = batch({"--dest", dir_.file("dest"), dir_.file("from5")});
    EXPECT_EQ(from5.exitCode, 0) << from5.out << from5.err;
    EXPECT_NE(from5.out.find("tv.0005.TS: Completed\n"), std::string::npos) << from5.out;
    // The other segments must not appear in the output at all, neither as jobs of their own nor as
    // skipped files.
    for (const char* other : {"tv.0006", "tv.0007", "tv.0008"}) {
        EXPECT_EQ(from5.out.find(other), std::string::npos) << from5.out;
    }
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir_.file("dest"))) {
        // The destination still holds REC.mpg from the run above, so only names starting with
        // "tv." are counted.
        if (entry.path().filename().string().rfind("tv.", 0) == 0) {
            outputs.push_back(entry.path());
        }
    }
    // Has to stop the test on a mismatch, because front() on an empty vector is undefined.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NEAR(seconds(outputs.front()), whole, 0.3);

    // 0002 missing, 0003 given: 0000 and 0001 joined, and the job says what it left out.
    split(dir_.file("gap"), {"rec.0000.ts", "rec.0001.ts", "rec.0003.ts"}, {0, 1, 3});
    // The given segment lies past the gap, so it is the one left out. The job still completes with
    // exit code 0, and the gap shows in its status and on standard error.
    const auto gap = batch({"--dest", dir_.file("dest"), dir_.file("gap/rec.0003.ts")});
    EXPECT_EQ(gap.exitCode, 0) << gap.out << gap.err;
    EXPECT_NE(gap.out.find("rec.0000.ts: Completed (*With Warnings)\n"), std::string::npos)
        << gap.out;
    EXPECT_NE(gap.err.find("segment rec.0002.ts is missing"), std::string::npos) << gap.err;
    // Two of the four quarters are joined, so about half the length is expected. The parts are
    // equal in bytes but not necessarily in playing time, hence the wider tolerance.
    EXPECT_NEAR(seconds(dir_.file("dest/rec.mpg")), whole / 2, 0.5);
}

}  // namespace
}  // namespace korvane
