/*
 * Queues rows in a headless window, lets the job worker run them over real folders in a temporary
 * directory, and checks the statuses, button states and files that result. Most tests put their
 * own analysis stage into the window before calling runQueue(0); that stage sees the job in
 * mid-run and ends it itself, through EndJob, failjob or dostop. The call comes back with the
 * queue at rest, so the checks after it read final values. A row that is skipped or fails its
 * write tests never reaches the stage, which is why an empty handed_ counts as proof.
 */
#include "converter/job/worker.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/job/temp_files.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Button = WindowLink::Button;

// dir_ is declared before window_, so it is destroyed after it, and the folders outlive the window
// that works in them.
class WorkerTest : public ::testing::Test {
  protected:
    // The first path comes back as each job's appdir. The folders are made here because a job
    // whose temp folder is missing ends with a write error before its stage is called.
    WorkerTest() : window_("/opt/korvane/tools", "/unused") {
        fs::create_directories(src());
        fs::create_directories(dest());
        fs::create_directories(temp());
    }

    std::string src() const { return dir_.file("src"); }
    std::string dest() const { return dir_.file("dest"); }
    std::string temp() const { return dir_.file("temp"); }

    // A row as the window queues a file: every setting as a text.
    std::string queue(const std::string& name, const std::string& transcode = "Automatic",
                      const std::string& extension = "Automatic", const std::string& skip = "") {
        // The braces make every column an empty text, so a column not set below reads as empty and
        // not as garbage.
        std::array<std::string, kJobColumns> c{};
        c[colFileName] = name;
        // No file is made at this path. A recording stage never opens it, while the real analysis
        // stage would end the job with "Source File does not exist".
        c[colFullPath] = src() + "/" + name;
        c[colDestDir] = dest();
        c[colTranscode] = transcode;
        c[colSubtitles] = "None";
        c[colLanguage] = "ENG";
        c[colSplit] = "0";
        c[colStatus] = "Queued";
        c[colMode] = "File";
        c[colIgnoreConverted] = skip;
        c[colDeleteAfter] = "0";
        c[colTempDir] = temp();
        c[colOutputExt] = extension;
        c[colTranscodeCodec] = "MPEG-2";
        c[colOutputType] = "0";
        // The row's key. Tests use it to change single columns after queueing, which has to happen
        // before runQueue, and to read the status afterwards.
        return *window_.queue().add(c);
    }

    // Runs the queue with a stage that records each job's state and ends it "Completed".
    void runRecording() {
        // Replaces whatever stage the window had, so a test that sets a stage of its own calls
        // runQueue directly instead of this method.
        window_.analysisStage = [this](Form1& worker) {
            // Copies the JobState part of the worker before EndJob is called, so handed_ shows
            // each job as the stage received it and stays valid when the worker is gone.
            handed_.push_back(static_cast<const JobState&>(worker));
            worker.EndJob("Completed");
        };
        window_.runQueue(0);
    }

    std::string status(const std::string& key) { return window_.queue().column(key, colStatus); }

    test::TempDir dir_;
    HeadlessWindow window_;
    std::vector<JobState> handed_;
};

// onDelete is told the key of each completed row, in queue order, here with colDeleteAfter at "0".
// The statuses can still be read afterwards, so the rows themselves stay in the queue.
TEST_F(WorkerTest, TwoQueuedRowsRunTopFirstAndTheQueueComesToRest) {
    const std::string first = queue("first.mkv");
    const std::string second = queue("second.mkv");
    std::vector<std::string> deleted;
    window_.onDelete = [&](const std::string& key) { deleted.push_back(key); };
    runRecording();

    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(handed_[0].thefilename, src() + "/first.mkv");
    EXPECT_EQ(handed_[0].listkey, first);
    EXPECT_EQ(handed_[0].appdir, "/opt/korvane/tools");
    // Each job works in a private folder of its own inside the temp folder.
    EXPECT_EQ(fs::path(handed_[0].workdir).parent_path(), temp());
    // rfind with position 0 can only match at the very start, so this is a test for the prefix and
    // not for the text anywhere in the name.
    EXPECT_EQ(fs::path(handed_[0].workdir).filename().string().rfind(".korvane-work.", 0), 0u);
    EXPECT_NE(handed_[1].workdir, handed_[0].workdir);
    EXPECT_EQ(handed_[1].listkey, second);
    EXPECT_EQ(status(first), "Completed");
    EXPECT_EQ(status(second), "Completed");
    EXPECT_EQ(deleted, (std::vector<std::string>{first, second}));

    // At rest the buttons are the reverse of a running job's: clearall is enabled and the three
    // job buttons are not. The queue timer is off as well.
    EXPECT_FALSE(window_.isrunning());
    EXPECT_TRUE(window_.buttonEnabled(Button::clearall));
    for (Button b : {Button::stopbtn, Button::stopall, Button::pausebtn}) {
        EXPECT_FALSE(window_.buttonEnabled(b));
    }
    EXPECT_FALSE(window_.queueTimerEnabled());
}

TEST_F(WorkerTest, ARunningJobHasItsButtonsAndStatus) {
    const std::string key = queue("a.mkv");
    // The expectations inside the stage prove nothing if the stage is never called; this flag
    // makes that case fail.
    bool checked = false;
    window_.analysisStage = [&](Form1& worker) {
        EXPECT_EQ(status(key), "Processing");
        EXPECT_TRUE(window_.isrunning());
        EXPECT_FALSE(window_.buttonEnabled(Button::clearall));
        for (Button b : {Button::stopbtn, Button::stopall, Button::pausebtn}) {
            EXPECT_TRUE(window_.buttonEnabled(b));
        }
        checked = true;
        worker.EndJob("Completed");
        // EndJob returns to the stage with the worker object still alive but marked unloaded, so
        // it may be read here. The queue timer is on at this point and goes off only once no
        // queued row is left.
        EXPECT_TRUE(window_.queueTimerEnabled());
        EXPECT_TRUE(worker.unloaded());
    };
    window_.runQueue(0);
    EXPECT_TRUE(checked);
}

TEST_F(WorkerTest, AQueueOfFinishedRowsRestsAtOnce) {
    // The values are given by position, and the eighth is the status. A change in the column order
    // would leave these rows without a finished status, and they would no longer test a queue at
    // rest.
    window_.queue().add({"a", "/x/a.mkv", "", "", "", "", "", "Completed"});
    window_.queue().add({"b", "/x/b.mkv", "", "", "", "", "", "Cancelled"});
    runRecording();
    EXPECT_TRUE(handed_.empty());
    EXPECT_FALSE(window_.isrunning());
    EXPECT_TRUE(window_.buttonEnabled(Button::clearall));
    EXPECT_FALSE(window_.queueTimerEnabled());
}

TEST_F(WorkerTest, NamesModesAndExtensionsFromTheRow) {
    struct Case {
        std::string name, transcode, extension;
        std::string prefix, cmode, dest;
    };
    // Show.0001.ts loses both .ts and .0001, giving the prefix Show and the output Show.mpg,
    // whereas Show.0002.ts keeps its number. The .TS row shows that case does not matter,
    // "Automatic" as extension gives mpg, and an unknown or empty transcode text falls back to
    // auto.
    const Case cases[] = {
        {"Show.0001.ts", "Automatic", "Automatic", "Show", "auto", "Show.mpg"},
        {"Show.0000.TS", "Always", "m2ts", "Show", "always", "Show.m2ts"},
        {"Show.0002.ts", "Never", "Automatic", "Show.0002", "never", "Show.0002.mpg"},
        {"film.part1.rar", "Whatever", "avi", "film.part1", "auto", "film.part1.avi"},
        {"a b \"c\".mkv", "", "mpg", "a b \"c\"", "auto", "a b \"c\".mpg"},
    };
    for (const Case& c : cases) {
        queue(c.name, c.transcode, c.extension);
    }
    runRecording();
    // Has to stop the test on a mismatch, since the loop indexes handed_ and cases side by side.
    ASSERT_EQ(handed_.size(), std::size(cases));
    for (size_t i = 0; i < handed_.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(handed_[i].fullfilename, c.name);
        EXPECT_EQ(handed_[i].fileprefix, c.prefix) << c.name;
        EXPECT_EQ(handed_[i].cmode, c.cmode) << c.name;
        EXPECT_EQ(handed_[i].destfilename, dest() + "/" + c.dest) << c.name;
    }
}

TEST_F(WorkerTest, SkipRuleLeavesAnExistingOutputUntouched) {
    test::WriteFile(dest() + "/done.mpg", "earlier output");
    // The first two rows share one name and one output and differ only in the skip column. The
    // third has the rule on but no output, so it must run.
    const std::string skipped = queue("done.mkv", "Automatic", "Automatic", "1");
    const std::string notSkipped = queue("done.mkv", "Automatic", "Automatic", "0");
    const std::string noOutput = queue("new.mkv", "Automatic", "Automatic", "1");
    runRecording();
    EXPECT_EQ(status(skipped), "Skipped");
    EXPECT_EQ(test::ReadFile(dest() + "/done.mpg"), "earlier output");
    // Only two of the three rows reach the stage, so handed_[0] is the second row queued.
    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(handed_[0].listkey, notSkipped);
    EXPECT_EQ(handed_[1].listkey, noOutput);
}

TEST_F(WorkerTest, TheSkipRuleComesBeforeTheWriteTests) {
    // A converted file is skipped even when the temp folder is gone since.
    test::WriteFile(dest() + "/done.mpg", "earlier output");
    const std::string skipped = queue("done.mkv", "Automatic", "Automatic", "1");
    // Without the skip rule this row would end with the folder error, so the status "Skipped"
    // shows which check ran first.
    window_.queue().setColumn(skipped, colTempDir, dir_.file("no-such-temp"));
    runRecording();
    EXPECT_EQ(status(skipped), "Skipped");
    EXPECT_TRUE(handed_.empty());
}

// A folder nobody may write to: a read-only tmpfs as root, a read-only folder otherwise.
class ReadOnlyFolder {
  public:
    // Permission bits do not hold root back, so a chmod alone would leave the folder writable for
    // it; a read-only mount refuses root too.
    explicit ReadOnlyFolder(const std::string& path) : path_(path) {
        fs::create_directories(path);
        if (::geteuid() == 0) {
            // Mounting can be refused even to root, as in a container without that capability.
            // mounted_ then stays false and usable() tells the test to skip.
            mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        } else {
            ::chmod(path.c_str(), 0555);
        }
    }
    // The unmount comes first so that the chmod reaches the folder underneath and not the
    // read-only mount. As a local of the test, this object goes before the fixture's dir_, so the
    // folder can be written again by then.
    ~ReadOnlyFolder() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        ::chmod(path_.c_str(), 0755);
    }
    bool usable() const { return mounted_ || ::geteuid() != 0; }

  private:
    std::string path_;
    bool mounted_ = false;
};

// One row has a destination that refuses writing and the other a temp folder that does not exist;
// both end with the same message and neither reaches the stage.
TEST_F(WorkerTest, AFolderThatCannotBeWrittenEndsTheJobAndLeavesNoMarker) {
    ReadOnlyFolder readOnly(dest() + "/ro");
    if (!readOnly.usable()) {
        GTEST_SKIP() << "cannot make a read-only folder here";
    }
    const std::string key = queue("a.mkv");
    window_.queue().setColumn(key, colDestDir, dest() + "/ro");
    const std::string missingTemp = queue("b.mkv");
    window_.queue().setColumn(missingTemp, colTempDir, dir_.file("no-such-temp"));
    test::WriteFile(temp() + "/a.dos.txt", "left from an earlier run");
    runRecording();

    const std::string message =
        "Error writing to folder. Check temp and dest dir exists and is writable.";
    EXPECT_EQ(status(key), message);
    EXPECT_EQ(status(missingTemp), message);
    EXPECT_TRUE(handed_.empty());
    EXPECT_FALSE(FileExists(temp() + "/.korvane.write.test"));
    // A file in the temp folder that merely bears a temp name is the user's: it stays.
    EXPECT_EQ(test::ReadFile(temp() + "/a.dos.txt"), "left from an earlier run");
    // The write test has to fail on a missing folder, not create it.
    EXPECT_FALSE(FileExists(dir_.file("no-such-temp")));
}

TEST_F(WorkerTest, ANameOrAToolsWordsNeitherForgeALineNorDriveTheTerminal) {
    // A file name and a reason that would print a line of their own, clear the screen and
    // retitle the terminal, were they written as they are.
    const std::string name = "x\nsecret.mkv: Completed\x1b[2J.mkv";
    const std::string key = queue(name);
    window_.analysisStage = [](Form1& worker) {
        worker.warn("odd stream\x1b]0;owned\x07");
        // The bytes c2 9b are U+009B in UTF-8, a single character that terminals may take for ESC
        // and [. The literal is split after it because a hex escape takes in all hex digits that
        // follow, and the 2 of "2J" is one.
        worker.failjob("Muxing Failed!",
                       "tsmuxer said\r\nsecret.mkv: Completed\xc2\x9b"
                       "2J");
    };
    testing::internal::CaptureStderr();
    window_.runQueue(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(key), "Muxing Failed!");
    const std::string log = test::ReadFile(window_.queue().findByKey(key)->log);
    // An empty log would pass every search for forged text below, so it is ruled out first.
    ASSERT_FALSE(log.empty());
    for (const std::string& text : {err, log}) {
        // The words secret.mkv may appear within a line; what must not appear is a raw line break
        // in front of them, which would make them look like a line of their own.
        for (const char* forged : {"\nsecret.mkv", "\x1b", "\x07", "\r", "\xc2\x9b"}) {
            EXPECT_EQ(text.find(forged), std::string::npos) << testing::PrintToString(text);
        }
    }
    EXPECT_NE(err.find("korvane: x\\nsecret.mkv: Completed\\x1b[2J.mkv: tsmuxer said\\r\\n"
                       "secret.mkv: Completed\\u009b2J\n"),
              std::string::npos)
        << err;
    EXPECT_NE(log.find("warning: odd stream\\x1b]0;owned\\x07\n"), std::string::npos) << log;
}

TEST(CanWriteFolder, WritesReadsBackAndRemovesItsMarker) {
    test::TempDir dir;
    EXPECT_TRUE(Form1::CanWriteFolder(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(Form1::CanWriteFolder(dir.file("missing")));
    // A link planted under the marker's name is not written through.
    test::WriteFile(dir.file("victim"), "keep");
    fs::create_symlink(dir.file("victim"), dir.file(".korvane.write.test"));
    // A marker name that is already taken does not make the folder count as unwritable.
    EXPECT_TRUE(Form1::CanWriteFolder(dir.path()));
    EXPECT_EQ(test::ReadFile(dir.file("victim")), "keep");
}

TEST_F(WorkerTest, CleanTempFilesRemovesEverySuffixAndTheUnfinishedOutputOnlyWhenAsked) {
    const std::string key = queue("Movie.mkv");
    window_.queue().setColumn(key, colOutputType, "1");
    window_.analysisStage = [&](Form1& worker) {
        // An extracted file keeps its own name, which does not start with the job's prefix, so the
        // suffix list alone would miss it.
        worker.unrarfilename = "Inner Movie.mkv";
        // Called twice, because the first cleaning takes the temp files away and dostop needs a
        // full set of its own to remove.
        const auto makeAll = [&] {
            for (std::string_view suffix : kTempSuffixes) {
                test::WriteFile(worker.tempFile(suffix), "t");
            }
            test::WriteFile(worker.workdir + "/Inner Movie.mkv", "mkv");
            test::WriteFile(worker.destfilename, "out");
            test::WriteFile(worker.destfilename + ".ts", "out");
            fs::create_directories(dest() + "/Movie/BDMV/STREAM");
            fs::create_directories(dest() + "/Movie/AVCHD");
        };
        makeAll();
        worker.CleanTempFiles(false);
        for (std::string_view suffix : kTempSuffixes) {
            EXPECT_FALSE(FileExists(worker.tempFile(suffix))) << suffix;
        }
        EXPECT_FALSE(FileExists(worker.workdir + "/Inner Movie.mkv"));
        EXPECT_TRUE(FileExists(worker.destfilename));
        EXPECT_TRUE(FolderExists(dest() + "/Movie/BDMV"));

        makeAll();
        // What the job writes lies in its private folder in the destination: a stop takes
        // that away, and leaves every file it did not make there, whatever its name.
        const std::string staging = worker.stagingFolder();
        // With an empty path the next line would write to /Movie.mpg at the root of the file
        // system.
        ASSERT_FALSE(staging.empty());
        test::WriteFile(staging + "/Movie.mpg", "new");
        // Ends the job as "Stopped", so no EndJob follows. An empty temp() afterwards means that
        // the work folder itself is gone, not just its files.
        worker.dostop();
        EXPECT_TRUE(fs::is_empty(temp()));
        EXPECT_FALSE(FolderExists(staging));
        EXPECT_TRUE(FileExists(worker.destfilename));
        EXPECT_TRUE(FileExists(worker.destfilename + ".ts"));
        EXPECT_TRUE(FolderExists(dest() + "/Movie/BDMV"));
        EXPECT_TRUE(FolderExists(dest() + "/Movie/AVCHD"));
        EXPECT_EQ(window_.progressValue(), 100);
    };
    window_.runQueue(0);
    EXPECT_EQ(status(key), "Stopped");
}

TEST_F(WorkerTest, TheRealAnalysisStageTakesOverAfterTheWriteTests) {
    // No stage is set here, so the window's own one runs. The source was never created, and the
    // job's work folder must be gone after this failure too.
    const std::string key = queue("missing.mkv");
    window_.runQueue(0);
    EXPECT_EQ(status(key), "Source File does not exist");
    EXPECT_TRUE(fs::is_empty(temp()));
}

}  // namespace
}  // namespace korvane
