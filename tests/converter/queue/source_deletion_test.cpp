/*
 * Runs dodelete and deltree on real folders and compares snapshots from before and after, so that
 * both a file wrongly kept and a file wrongly removed fail the test. Most tests make files, queue
 * jobs with Queue, call Delete with a job's key and read the difference through Gone. The outcome
 * depends on the job's own row (status, delete setting, converted, madefrom) and, for Directory
 * jobs, on the other rows of the same source folder. All rows of a folder must therefore be queued
 * before the first deletion.
 */
#include "converter/queue/source_deletion.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "file_snapshot.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class SourceDeletionTest : public ::testing::Test {
  protected:
    // The two files written here belong to no job. If a deletion reaches into the destination or
    // follows a link to the outside folder, they turn up in Gone.
    SourceDeletionTest() {
        for (const char* folder : {"src", "dest", "temp", "program", "outside"}) {
            fs::create_directories(dir_.file(folder));
        }
        test::WriteFile(dir_.file("dest/earlier.mpg"), "earlier output");
        test::WriteFile(dir_.file("outside/keep.mkv"), "not a source");
    }
    // Files with content named after themselves, under the test folder.
    void Make(std::initializer_list<std::string> names) {
        // Each file holds its own name, so contents differ and a file overwritten by another shows
        // up as changed.
        for (const std::string& name : names) {
            fs::create_directories(fs::path(dir_.file(name)).parent_path());
            test::WriteFile(dir_.file(name), name);
        }
    }
    // Queues one job and returns its key. The defaults describe a File job that deletes its source
    // afterwards and has no source folder; paths are relative to the test folder.
    std::string Queue(const std::string& source, const std::string& status,
                      const std::string& mode = "File", const std::string& sourceDir = "",
                      bool subsrt = false, const std::string& deleteAfter = "1",
                      const std::string& dest = "dest") {
        std::array<std::string, kJobColumns> columns;
        columns[colFullPath] = dir_.file(source);
        columns[colDestDir] = dir_.file(dest);
        columns[colStatus] = status;
        columns[colMode] = mode;
        columns[colDeleteAfter] = deleteAfter;
        columns[colTempDir] = dir_.file("temp");
        columns[colSourceDir] = sourceDir.empty() ? "" : dir_.file(sourceDir);
        columns[colSubsFromFile] = subsrt ? "1" : "0";
        const std::string key = *queue_.add(columns);
        // The job's output is this source's own, as a job that made it notes on its row.
        queue_.findByKey(key)->converted = true;
        return key;
    }
    // The program folder is also where dodelete moves the process if it stands inside a folder
    // about to be removed.
    void Delete(const std::string& key) { dodelete(queue_, key, dir_.file("program")); }

    // What is gone after the deletion, every other entry byte-identical.
    std::set<std::string> Gone(const test::FileSnapshot& before) {
        // The snapshot covers the whole test folder, so losses in dest, temp, program and outside
        // are noticed as well as those in src.
        const test::SnapshotDiff diff = test::Compare(before, test::Snapshot(dir_.path()));
        EXPECT_EQ(diff.changed, std::set<std::string>{}) << "changed";
        EXPECT_EQ(diff.added, std::set<std::string>{}) << "deletion made files";
        return diff.gone;
    }

    test::TempDir dir_;
    JobQueue queue_;
};

TEST_F(SourceDeletionTest, AFileJobTakesItsWholeSourceSetAndNothingElse) {
    // Many of these names are near misses that must stay: rec2.0000.ts and rec.extended.ts beside
    // the rec segments, show.party.rar beside the show volumes, old.readme.txt and old.mkv beside
    // the old archive.
    Make({"src/film.mkv",
          "src/film.srt",
          "src/film.ass",
          "src/other.mkv",
          "src/rec.0000.ts",
          "src/rec.0001.ts",
          "src/rec.0002.ts",
          "src/rec.srt",
          "src/rec.extended.ts",
          "src/rec2.0000.ts",
          "src/rec.0000.srt",
          "src/show.part01.rar",
          "src/show.part02.rar",
          "src/show.part01.srt",
          "src/show.party.rar",
          "src/other.part01.rar",
          "src/show.part01.rar.txt",
          "src/old.rar",
          "src/old.r00",
          "src/old.r01",
          "src/old.readme.txt",
          "src/old.mkv",
          "src/tv.0001.ts",
          "src/tv.0002.ts",
          "src/tv.srt"});
    struct Case {
        std::string source;
        std::string status;
        bool subsrt;
        std::string deleteAfter;
        std::set<std::string> gone;
    };
    // Subtitles follow different names: the recording takes rec.srt, not rec.0000.srt, while the
    // archive takes show.part01.srt, named after its first volume. film.ass stays even when
    // film.srt goes. Completion with warnings, a stop or a delete setting of 0 removes nothing.
    const Case cases[] = {
        {"src/film.mkv", "Completed (*With Warnings)", true, "1", {}},
        {"src/film.mkv", "Stopped", true, "1", {}},
        {"src/film.mkv", "Completed", true, "0", {}},
        {"src/film.mkv", "Completed", true, "1", {"src/film.mkv", "src/film.srt"}},
        {"src/other.mkv", "Skipped", false, "1", {"src/other.mkv"}},
        {"src/rec.0000.ts",
         "Completed",
         true,
         "1",
         {"src/rec.0000.ts", "src/rec.0001.ts", "src/rec.0002.ts", "src/rec.srt"}},
        {"src/tv.0001.ts", "Completed", false, "1", {"src/tv.0001.ts", "src/tv.0002.ts"}},
        {"src/show.part01.rar",
         "Completed",
         true,
         "1",
         {"src/show.part01.rar", "src/show.part02.rar", "src/show.part01.srt"}},
        {"src/old.rar", "Completed", false, "1", {"src/old.rar", "src/old.r00", "src/old.r01"}},
    };
    // Files are not made again between cases, so the order matters: the three film.mkv cases that
    // must delete nothing come before the one that removes it.
    for (const Case& k : cases) {
        const auto before = test::Snapshot(dir_.path());
        Delete(Queue(k.source, k.status, "File", "", k.subsrt, k.deleteAfter));
        EXPECT_EQ(Gone(before), k.gone) << k.source << " " << k.status;
    }
}

TEST_F(SourceDeletionTest, OnlyASourceWhoseOutputThisIsGoes) {
    Make({"src/film.mkv", "src/rec.0000.ts", "src/rec.0001.ts", "src/rec.0003.ts",
          "src/rec.2024.ts", "src/rec.srt", "dir/a.mkv", "dir/b.mkv"});
    struct Case {
        std::string what, source, status;
        // Tells whether the output was made from this source. Status alone does not decide: the
        // test above deletes a Skipped source whose row says true, and the first case here keeps
        // one whose row says false.
        bool converted;
        // With an empty list the segments are found by name, as in the test above. With a list
        // only those segments go, so rec.0003.ts and rec.2024.ts stay.
        std::vector<std::string> madefrom;
        std::set<std::string> gone;
    };
    const Case cases[] = {
        // Another film's output of the same name made this one "Skipped".
        {"skipped for another film's output", "src/film.mkv", "Skipped", false, {}, {}},
        {"completed under a distinct name",
         "src/film.mkv",
         "Completed, saved as film (2).mpg",
         true,
         {},
         {"src/film.mkv"}},
        // Exactly the segments joined: not the one after the gap, nor a like-named recording.
        {"the joined segments",
         "src/rec.0000.ts",
         "Completed",
         true,
         {"src/rec.0000.ts", "src/rec.0001.ts"},
         {"src/rec.0000.ts", "src/rec.0001.ts", "src/rec.srt"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto before = test::Snapshot(dir_.path());
        // Subtitles are asked for in every case, though film.mkv has none here; a missing subtitle
        // file does not stop the source from going.
        const std::string key = Queue(k.source, k.status, "File", "", true);
        JobRow* row = queue_.findByKey(key);
        row->converted = k.converted;
        for (const std::string& file : k.madefrom) {
            row->madefrom.push_back(dir_.file(file));
        }
        Delete(key);
        EXPECT_EQ(Gone(before), k.gone);
    }
    // A folder whose last job was "Skipped" for an output that is not its own stays whole.
    const auto before = test::Snapshot(dir_.path());
    // Both rows exist before either deletion. The completed job removes a.mkv at once, and b.mkv
    // then keeps the folder in place.
    const std::string completed = Queue("dir/a.mkv", "Completed", "Directory", "dir");
    const std::string skipped = Queue("dir/b.mkv", "Skipped", "Directory", "dir");
    queue_.findByKey(skipped)->converted = false;
    Delete(completed);
    Delete(skipped);
    EXPECT_EQ(Gone(before), (std::set<std::string>{"dir/a.mkv"}));
}

TEST_F(SourceDeletionTest, AFolderGoesOnceAllItsJobsSucceededAndKeepsWhatIsNotItsToDelete) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* dest;                 // the jobs' destination folder
        std::vector<std::string> status;  // of the folder's jobs a.mkv, b.mkv, sub/d.mkv
        std::set<std::string> gone;
    };
    // c.mkv and notes.txt have no job of their own; they go only because the whole folder goes.
    const std::set<std::string> everything = {
        "src/a.mkv", "src/b.mkv", "src/c.mkv", "src/notes.txt", "src/sub", "src/sub/d.mkv", "src"};
    // The base set is taken by value, so the shared list stays unchanged for the other cases.
    auto with = [](std::set<std::string> base, std::initializer_list<std::string> more) {
        base.insert(more);
        return base;
    };
    // What stays is as telling as what goes. After a cancelled job src/sub remains although its
    // only file is gone. A hidden file keeps src/sub and src, but the visible files around it are
    // still removed. With the destination above the source, not even the jobs' own files are
    // deleted.
    const Case cases[] = {
        {"one job cancelled: each success takes its file, the folder stays",
         [] {},
         "dest",
         {"Completed", "Cancelled", "Skipped"},
         {"src/a.mkv", "src/sub/d.mkv"}},
        {"all succeeded: the folder with everything in it",
         [] {},
         "dest",
         {"Completed", "Completed", "Skipped"},
         everything},
        {"a hidden file keeps its folder",
         [&] { Make({"src/sub/.hidden"}); },
         "dest",
         {"Completed", "Completed", "Completed"},
         {"src/a.mkv", "src/b.mkv", "src/c.mkv", "src/notes.txt", "src/sub/d.mkv"}},
        {"links are removed, never followed",
         [&] {
             // One link leads to a folder and one to a file. Following either would take
             // outside/keep.mkv, which is not in the expected set.
             fs::create_symlink(dir_.file("outside"), dir_.file("src/to-outside"));
             fs::create_symlink(dir_.file("outside/keep.mkv"), dir_.file("src/sub/keep-link.mkv"));
         },
         "dest",
         {"Completed", "Completed", "Completed"},
         with(everything, {"src/to-outside", "src/sub/keep-link.mkv"})},
        {"the destination inside the source folder stays with the outputs",
         [&] {
             // The out folder has to survive, so src, which contains it, survives too; everything
             // else in src goes.
             fs::create_directories(dir_.file("src/out"));
             test::WriteFile(dir_.file("src/out/a.mpg"), "output");
         },
         "src/out",
         {"Completed", "Completed", "Completed"},
         {"src/a.mkv", "src/b.mkv", "src/c.mkv", "src/notes.txt", "src/sub", "src/sub/d.mkv"}},
        {"a source folder inside the destination is never deleted",
         [] {},
         "",  // the destination is the test folder, which holds src
         {"Completed", "Completed", "Completed"},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // remove_all deletes the links left by an earlier case without touching what they point
        // to.
        fs::remove_all(dir_.file("src"));
        queue_ = JobQueue();  // the folder rule looks at every row of the queue
        Make({"src/a.mkv", "src/b.mkv", "src/c.mkv", "src/notes.txt", "src/sub/d.mkv"});
        k.setup();
        const auto before = test::Snapshot(dir_.path());
        std::vector<std::string> keys;
        for (const char* name : {"src/a.mkv", "src/b.mkv", "src/sub/d.mkv"}) {
            // All three jobs start as Processing, so when the first one ends, the folder still has
            // unfinished rows.
            keys.push_back(Queue(name, "Processing", "Directory", "src", false, "1", k.dest));
        }
        // Jobs end one by one; each end deletes what is its to delete.
        for (size_t j = 0; j < keys.size(); ++j) {
            queue_.setColumn(keys[j], colStatus, k.status[j]);
            Delete(keys[j]);
        }
        // The comparison is between the state before the first job ended and the state after the
        // last; what each step removed is not checked separately.
        std::set<std::string> gone = Gone(before);
        EXPECT_EQ(gone, k.gone);
    }
}

TEST_F(SourceDeletionTest, DeltreeLeavesTheKeptFoldersAndTheProcessMovesOutFirst) {
    // Kept folders sit at two depths. The folders above them, tree and tree/deep, must remain as
    // well, so only a.mkv and x.txt are expected to go.
    Make({"tree/a.mkv", "tree/temp/work.ts", "tree/deep/program/korvane", "tree/deep/x.txt"});
    const auto before = test::Snapshot(dir_.path());
    deltree(dir_.file("tree"), {{dir_.file("tree/temp"), dir_.file("tree/deep/program")}});
    EXPECT_EQ(Gone(before), (std::set<std::string>{"tree/a.mkv", "tree/deep/x.txt"}));

    // A folder inside a kept one is not touched at all.
    deltree(dir_.file("tree/temp"), {{dir_.file("tree")}});
    EXPECT_TRUE(fs::exists(dir_.file("tree/temp/work.ts")));

    // dodelete moves the process out of the folder it is about to remove.
    const fs::path was = fs::current_path();
    Make({"src/x.mkv", "src/inner/y.txt"});
    // The process stands in a subfolder, not in src itself, so dodelete has to recognise any
    // position below the folder it removes.
    fs::current_path(dir_.file("src/inner"));
    Delete(Queue("src/x.mkv", "Completed", "Directory", "src"));
    EXPECT_EQ(fs::current_path(), fs::path(dir_.file("program")));
    EXPECT_FALSE(fs::exists(dir_.file("src")));
    // The working folder belongs to the whole process, so it is put back for later tests. The
    // checks above are non-fatal, which lets a failing run still get here.
    fs::current_path(was);
}

// A file system mounted inside a source folder (a USB stick, a network share) is not the
// folder's: removing the folder leaves everything on it. Mounting needs root; elsewhere the
// test says it skipped.
TEST_F(SourceDeletionTest, DeltreeStopsAtAnotherFileSystem) {
    // The hidden file is there to create the mount point; once the tmpfs is mounted over it, it
    // can no longer be seen.
    Make({"tree/a.mkv", "tree/mnt/.keepme"});
    if (::mount("tmpfs", dir_.file("tree/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // Unmounts when the test body ends, on failure too, and before the fixture's folder object is
    // destroyed. It is created only after a successful mount. MNT_DETACH detaches the mount even
    // while something still uses it.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir_.file("tree/mnt")};
    // Made after mounting, so these files lie on the tmpfs and not in the folder beneath it.
    Make({"tree/mnt/film.mkv", "tree/mnt/deep/other.mkv"});

    // The list of kept folders is empty, so only the change of file system can protect the mounted
    // files. The loss of a.mkv shows that the deletion really ran.
    deltree(dir_.file("tree"), {});
    EXPECT_FALSE(fs::exists(dir_.file("tree/a.mkv")));
    EXPECT_EQ(test::ReadFile(dir_.file("tree/mnt/film.mkv")), "tree/mnt/film.mkv");
    EXPECT_EQ(test::ReadFile(dir_.file("tree/mnt/deep/other.mkv")), "tree/mnt/deep/other.mkv");
}

}  // namespace
}  // namespace korvane
