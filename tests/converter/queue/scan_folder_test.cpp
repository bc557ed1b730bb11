/*
 * Builds small source and destination trees on disk and checks which files scandir turns into
 * jobs, in what order and with which columns. A scan adds rows to the queue it is given, so tests
 * that scan repeatedly clear the queue in between, and they set changed options explicitly because
 * the fixture shares them between scans. Recordings are covered from two sides: scans must queue
 * one job per segment set, and FirstTsSegment must find the set's lowest segment from a later one.
 */
#include "converter/queue/scan_folder.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/queue/source_names.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ScanTest : public ::testing::Test {
  protected:
    // The source and destination folders are siblings, so outputs placed in one are not picked up
    // by a scan of the other.
    ScanTest() {
        fs::create_directories(src());
        fs::create_directories(dest());
        settings_.destdir = dest();
        settings_.tempdir = "/tmp";
    }
    std::string src(const std::string& name = "") const {
        return dir_.file("src") + (name.empty() ? "" : "/" + name);
    }
    std::string dest(const std::string& name = "") const {
        return dir_.file("dest") + (name.empty() ? "" : "/" + name);
    }
    // A file with content, or an empty one.
    static void Make(const std::string& path, bool empty = false) {
        // Parent folders are made on the way, so a test can name a nested file such as
        // season/deeper/e2.ts directly.
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, empty ? "" : "data");
    }
    // The file names queued by a scan of src, sorted (the listing order is the file system's).
    std::vector<std::string> Scan() {
        scandir(queue_, src(), settings_, options_, src());
        std::vector<std::string> names;
        for (int i = 1; i <= queue_.count(); ++i) {
            // The extra 1 drops the slash after the source folder, which leaves a relative name
            // such as season/e1.mkv.
            names.push_back(queue_.column(i, colFullPath).substr(src().size() + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    using Names = std::vector<std::string>;

    test::TempDir dir_;
    JobQueue queue_;
    JobSettings settings_;
    ScanOptions options_;
};

TEST_F(ScanTest, QueuesFirstVolumesAndLeavesSamplesOut) {
    // Of these eight, a.part2.rar belongs to the job of a.part1.rar, and b-sample.mkv, notes.txt,
    // c.avi and .hidden.mkv are left out. D.MKV shows that the extension matches in any case; it
    // comes first because Scan sorts by byte value.
    for (const char* name : {"a.part1.rar", "a.part2.rar", "b.mkv", "b-sample.mkv", "notes.txt",
                             "c.avi", ".hidden.mkv", "D.MKV"}) {
        Make(src(name));
    }
    EXPECT_EQ(Scan(), (Names{"D.MKV", "a.part1.rar", "b.mkv"}));

    queue_.clear(false);
    options_.nosamples = false;
    EXPECT_EQ(Scan(), (Names{"D.MKV", "a.part1.rar", "b-sample.mkv", "b.mkv"}));
}

TEST_F(ScanTest, QueuesOnlyTheFirstSegmentOfARecording) {
    // The y recording has no 0000 segment, so 0001 stands for it. film.ts and ab.ts carry no
    // segment number and get a job each.
    for (const char* name :
         {"x.0000.ts", "x.0001.ts", "x.0002.ts", "y.0001.ts", "y.0002.ts", "film.ts", "ab.ts"}) {
        Make(src(name));
    }
    EXPECT_EQ(Scan(), (Names{"ab.ts", "film.ts", "x.0000.ts", "y.0001.ts"}));
}

TEST_F(ScanTest, AnEmptyFirstSegmentDoesNotHideTheOthers) {
    // The empty 0000 file is queued itself but does not count as the start of the set, so 0001
    // gets a job too. 0002 then belongs to 0001 and stays out.
    Make(src("z.0000.ts"), true);
    Make(src("z.0001.ts"));
    Make(src("z.0002.ts"));
    EXPECT_EQ(Scan(), (Names{"z.0000.ts", "z.0001.ts"}));
}

// One job per recording whatever its first number and the case of its names; the files after
// a gap stay with the set's job (which names the gap) rather than queue jobs of their own.
TEST_F(ScanTest, QueuesOneJobPerSegmentSet) {
    struct Case {
        const char* what;
        Names files;
        Names queued;
    };
    // A four-digit year looks like a segment number, so rec.2024.ts counts as a late segment of
    // rec after a gap. In the last row a.0004.TS joins a.0003.ts despite its upper-case extension,
    // while b.0007.ts has another stem and gets its own job.
    const Case cases[] = {
        {"upper case", {"REC.0000.TS", "REC.0001.TS", "REC.0002.TS"}, {"REC.0000.TS"}},
        {"upper case from 0001", {"REC.0001.TS", "REC.0002.TS"}, {"REC.0001.TS"}},
        {"a set starting at 0005", {"rec.0005.ts", "rec.0006.ts", "rec.0007.ts"}, {"rec.0005.ts"}},
        {"a gap", {"rec.0000.ts", "rec.0001.ts", "rec.0003.ts", "rec.0004.ts"}, {"rec.0000.ts"}},
        {"a year-numbered file beside the set",
         {"rec.0000.ts", "rec.0001.ts", "rec.2024.ts"},
         {"rec.0000.ts"}},
        {"two stems", {"a.0003.ts", "a.0004.TS", "b.0007.ts"}, {"a.0003.ts", "b.0007.ts"}},
    };
    for (const Case& c : cases) {
        // Segments left from the previous case would join the next set, as most cases use the stem
        // rec.
        fs::remove_all(src());
        fs::create_directories(src());
        queue_.clear(false);
        for (const std::string& name : c.files) {
            Make(src(name));
        }
        EXPECT_EQ(Scan(), c.queued) << c.what;
    }
}

TEST(FirstTsSegment, FindsTheLowestNumberInAnyCase) {
    struct Case {
        std::vector<std::string> files;
        std::string given;
        std::string first;
    };
    // A gap does not stop the search: from 0003 it reaches 0000 although 0002 is absent. In the
    // last row the result must be the name as it is on disk; changing only the number in
    // Rec.0003.tS would give Rec.0002.tS, which is not the file that was made.
    const Case cases[] = {
        {{"REC.0000.TS", "REC.0001.TS"}, "REC.0001.TS", "REC.0000.TS"},
        {{"rec.0005.ts", "rec.0006.ts", "rec.0007.ts"}, "rec.0007.ts", "rec.0005.ts"},
        {{"rec.0000.ts", "rec.0001.ts", "rec.0003.ts"}, "rec.0003.ts", "rec.0000.ts"},
        {{"Rec.0002.Ts", "Rec.0003.tS"}, "Rec.0003.tS", "Rec.0002.Ts"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& name : c.files) {
            test::WriteFile(dir.file(name), "x");
        }
        EXPECT_EQ(FirstTsSegment(dir.file(c.given)), dir.file(c.first)) << c.given;
    }
}

TEST_F(ScanTest, AlreadyConvertedOutputsKeepTheirSourceOut) {
    struct Case {
        const char* output;  // in the destination folder
        // An output of zero length does not count as converted, so its source is queued again.
        bool empty;
        int extension;  // position in the Output File Extension list
        bool skipped;
    };
    // Which outputs count depends on the chosen extension. With position 0, film.part1.mpg keeps
    // the source out; with position 2 it does not, but film.part1.m2ts does. A plain film.mpg
    // counts with both. With position 0 a loose film.m2ts does not count, while one inside
    // film/BDMV does.
    const Case cases[] = {
        {"film.mpg", false, 0, true},
        {"film.mpg", true, 0, false},
        {"film.avi", false, 0, true},
        {"film.part1.mpg", false, 0, true},
        {"film.00.avi", false, 0, true},
        {"film/BDMV/00001.m2ts", false, 0, true},
        {"film/AVCHD/BDMV/00001.MTS", false, 0, true},
        {"film.m2ts", false, 0, false},
        {"film.part1.mpg", false, 2, false},
        {"film.mpg", false, 2, true},
        {"film.m2ts", false, 2, true},
        {"film.part1.m2ts", false, 2, true},
        {"film.00.m2ts", false, 2, true},
        {"film.00.mpg", false, 2, false},
        {"other.mpg", false, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.output) + " extension " + std::to_string(k.extension));
        fs::remove_all(src());
        fs::remove_all(dest());
        fs::create_directories(dest());
        Make(src("film.mkv"));
        Make(dest(k.output), k.empty);
        settings_.newfileext = k.extension;
        queue_.clear(false);
        EXPECT_EQ(Scan(), k.skipped ? Names{} : Names{"film.mkv"});

        // The box off: nothing is checked.
        options_.skipexisting = false;
        queue_.clear(false);
        EXPECT_EQ(Scan(), Names{"film.mkv"});
        // Switched back on because the options outlive this case; otherwise the next one would
        // check nothing.
        options_.skipexisting = true;
    }
    // A recording counts the same way.
    fs::remove_all(src());
    Make(src("rec.ts"));
    Make(dest("rec.mpg"));
    settings_.newfileext = 0;
    queue_.clear(false);
    EXPECT_EQ(Scan(), Names{});
}

TEST_F(ScanTest, SubfoldersAfterFilesWithTheTopFolderAndOneDestination) {
    Make(src("top.mkv"));
    Make(src("season/e1.mkv"));
    Make(src("season/deeper/e2.ts"));
    Make(src("Samples/s.mkv"));
    scandir(queue_, src(), settings_, options_, src());
    // Fatal on a mismatch, because the loop below reads rows 1 to 3. Samples/s.mkv is not among
    // them, since nosamples applies to folder names as well.
    ASSERT_EQ(queue_.count(), 3);
    EXPECT_EQ(queue_.column(1, colFullPath), src("top.mkv"));
    for (int i = 1; i <= 3; ++i) {
        // Files from deeper folders also carry the top folder here, not their own parent, and the
        // destination gets no subfolder added.
        EXPECT_EQ(queue_.column(i, colSourceDir), src());
        EXPECT_EQ(queue_.column(i, colDestDir), dest());
        EXPECT_EQ(queue_.column(i, colMode), "Directory");
        EXPECT_EQ(queue_.column(i, colIgnoreConverted), "1");
    }

    options_.subdirs = false;
    queue_.clear(false);
    EXPECT_EQ(Scan(), Names{"top.mkv"});

    options_.subdirs = true;
    options_.nosamples = false;
    queue_.clear(false);
    EXPECT_EQ(Scan(), (Names{"Samples/s.mkv", "season/deeper/e2.ts", "season/e1.mkv", "top.mkv"}));
}

TEST_F(ScanTest, ALinkBackUpTheTreeIsScannedOnceAndAMissingFolderGivesNothing) {
    Make(src("a/one.mkv"));
    // Following this link would find the same film again as a/loop/a/one.mkv, and so on down the
    // loop.
    fs::create_directory_symlink(src(), src("a/loop"));
    EXPECT_EQ(Scan(), Names{"a/one.mkv"});

    JobQueue queue;
    EXPECT_TRUE(scandir(queue, dir_.file("missing"), settings_, options_, "x").empty());
    EXPECT_EQ(queue.count(), 0);
}

TEST_F(ScanTest, TwoScansQueueEveryFileTwice) {
    Make(src("a.mkv"));
    scandir(queue_, src(), settings_, options_, src());
    const auto keys = scandir(queue_, src(), settings_, options_, src());
    // The returned keys cover only the rows added by this call: one key, while the queue holds two
    // rows. A file that is already queued is not filtered out.
    EXPECT_EQ(keys, std::vector<std::string>{"key1"});
    EXPECT_EQ(queue_.count(), 2);
}

TEST(FirstTsSegment, PrefersSegmentZeroThenOne) {
    test::TempDir dir;
    const std::string rec3 = dir.file("rec.0003.ts");
    // Segments are added from the highest number down, so the answer for the same given path moves
    // from 0003 to 0001 and then to 0000.
    test::WriteFile(rec3, "x");
    EXPECT_EQ(FirstTsSegment(rec3), rec3);
    test::WriteFile(dir.file("rec.0001.ts"), "x");
    EXPECT_EQ(FirstTsSegment(rec3), dir.file("rec.0001.ts"));
    test::WriteFile(dir.file("rec.0000.ts"), "x");
    EXPECT_EQ(FirstTsSegment(rec3), dir.file("rec.0000.ts"));
    // A name without a segment number comes back unchanged; this file does not even exist.
    EXPECT_EQ(FirstTsSegment(dir.file("film.mkv")), dir.file("film.mkv"));
}

}  // namespace
}  // namespace korvane
