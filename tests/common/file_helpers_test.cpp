/*
 * Checks the file helpers against real files: sizes, existence, removal, the search for the next
 * recording segment and the removal of whole trees. Each test builds what it needs in a temporary
 * folder of its own, so the tests share no state and can run in any order. The segment tests
 * matter most to callers that walk a recording, since an empty result is what ends such a walk.
 */
#include "common/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

using test::TempDir;
using test::WriteFile;

// A sparse file of the given length: no disk space used, but the length is real.
void MakeSparse(const std::string& path, off_t length) {
    // O_TRUNC because one path serves several lengths in turn, and each must start from an empty
    // file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ASSERT macros return from the function they stand in, so this helper has to be void, and a
    // failure here does not by itself end the calling test.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

TEST(BigFileSize, MeasuresPastFourGibibytesExactly) {
    TempDir dir;
    struct Case {
        off_t length;
        double expected;
    };
    // The lengths sit around the 32-bit limits, where a size put together from two halves goes
    // wrong. 5 GiB + 12345 is high part 1 and low part 1073754169, and 3 GiB would turn negative
    // if its low part were read as signed.
    const Case cases[] = {
        {3LL << 30, 3221225472.0},            // low part has its top bit set
        {4LL << 30, 4294967296.0},            // high part 1, low part 0
        {(4LL << 30) - 1, 4294967295.0},      // every low bit set
        {(5LL << 30) + 12345, 5368721465.0},  // both parts
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("sparse");
        MakeSparse(path, c.length);
        // An exact comparison is sound here: a double holds every whole number up to 2^53.
        EXPECT_EQ(BigFileSize(path), c.expected) << c.length;
    }
}

TEST(BigFileSize, EmptyMissingAndFolderAllMeasureZero) {
    TempDir dir;
    WriteFile(dir.file("empty"), "");
    EXPECT_EQ(BigFileSize(dir.file("empty")), 0);
    EXPECT_EQ(BigFileSize(dir.file("missing")), 0);
    EXPECT_EQ(BigFileSize(dir.path()), 0);
    // A size of 0 therefore does not tell an empty file from a missing one; FileExists does.
    EXPECT_EQ(BigFileSize(""), 0);
}

TEST(FileAndFolderExists, TellFilesFromFolders) {
    TempDir dir;
    WriteFile(dir.file("empty"), "");
    EXPECT_TRUE(FileExists(dir.file("empty")));
    EXPECT_FALSE(FileExists(dir.file("missing")));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path()));
    // True for a plain file as well, so FolderExists alone does not prove that a path is a folder.
    EXPECT_TRUE(FolderExists(dir.file("empty")));
    EXPECT_FALSE(FolderExists(dir.file("missing")));
}

// Root reads every file whatever its mode, so the check runs in a child that is an ordinary
// user (nobody) when the tests run as root; the child first makes sure it really cannot read.
TEST(FileExists, MeasuresAFileWithoutReadRight) {
    // The folder is opened to other users because the child looks the file up as nobody: measuring
    // a file needs search right on its folder, but no right on the file itself.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string locked = dir.file("locked");
    WriteFile(locked, "12345");
    ::chmod(locked.c_str(), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path; returning from the test would make it run the
    // remaining tests a second time.
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        if (::access(locked.c_str(), R_OK) == 0) {
            ::_exit(4);
        }
        ::_exit(FileExists(locked) && BigFileSize(locked) == 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only when the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become an ordinary user, 4: the file was "
                                         "readable, 1: not found or wrong size";
}

TEST(RemoveFile, DeletesFilesOnly) {
    TempDir dir;
    WriteFile(dir.file("a"), "x");
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_TRUE(RemoveFile(dir.file("a")));
    EXPECT_FALSE(FileExists(dir.file("a")));
    // A file that is already gone counts as a failure, not as a success.
    EXPECT_FALSE(RemoveFile(dir.file("a")));
    EXPECT_FALSE(RemoveFile(dir.file("sub")));
    EXPECT_TRUE(FolderExists(dir.file("sub")));
}

TEST(NextSegmentFile, RollsOverTheDigitsAndNeedsANonEmptyFile) {
    TempDir dir;
    WriteFile(dir.file("rec.0010.ts"), "x");
    WriteFile(dir.file("rec.10000.ts"), "x");
    WriteFile(dir.file("rec.0002.ts"), "");
    EXPECT_EQ(NextSegmentFile(dir.file("rec.0009.ts")), dir.file("rec.0010.ts"));
    // The number may grow by a digit: 9999 is followed by 10000, not by 0000.
    EXPECT_EQ(NextSegmentFile(dir.file("rec.9999.ts")), dir.file("rec.10000.ts"));
    EXPECT_EQ(NextSegmentFile(dir.file("rec.0001.ts")), "");  // 0002 is empty
    EXPECT_EQ(NextSegmentFile(dir.file("rec.0010.ts")), "");  // 0011 is missing
    // There is no number before the extension, so there is nothing to count up.
    EXPECT_EQ(NextSegmentFile("x.ts"), "");
}

TEST(NextSegmentFile, IgnoresTheExtensionsCaseAndKeepsTheFilesOwn) {
    struct Case {
        std::vector<std::string> files;  // on disk, each non-empty
        std::string from;
        std::string next;  // "" when none is found
    };
    const Case cases[] = {
        {{"REC.0000.TS", "REC.0001.TS"}, "REC.0000.TS", "REC.0001.TS"},
        {{"rec.0000.ts", "rec.0001.Ts"}, "rec.0000.ts", "rec.0001.Ts"},
        {{"rec.0005.tS", "rec.0006.TS"}, "rec.0005.tS", "rec.0006.TS"},
        {{"REC.0009.TS", "REC.0010.ts"}, "REC.0009.TS", "REC.0010.ts"},
        // both spellings present: the set keeps the case it started with
        {{"a.0001.TS", "a.0002.ts", "a.0002.TS"}, "a.0001.TS", "a.0002.TS"},
        // the name before the number keeps its case: rec is not REC
        {{"REC.0000.TS", "rec.0001.TS"}, "REC.0000.TS", ""},
        {{"rec.0000.ts", "rec.0001.tsx"}, "rec.0000.ts", ""},
        {{"rec.0000.mkv", "rec.0001.mkv"}, "rec.0000.mkv", ""},
    };
    // A fresh folder for each case: the REC.0001.TS of the first case would otherwise be found by
    // the later one that expects no next segment.
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.files) {
            WriteFile(dir.file(name), "x");
        }
        // An empty expectation is compared as it is, since dir.file would turn it into a path.
        EXPECT_EQ(NextSegmentFile(dir.file(c.from)), c.next.empty() ? "" : dir.file(c.next))
            << c.from;
    }
}

TEST(FindSegmentFile, FindsTheNonEmptyFileInAnyCase) {
    TempDir dir;
    WriteFile(dir.file("rec.0000.TS"), "x");
    WriteFile(dir.file("rec.0001.ts"), "");
    // The path is given without its extension, and the result carries the spelling found on disk.
    EXPECT_EQ(FindSegmentFile(dir.file("rec.0000")), dir.file("rec.0000.TS"));
    EXPECT_EQ(FindSegmentFile(dir.file("rec.0001")), "");
    EXPECT_EQ(FindSegmentFile(dir.file("rec.0002")), "");
}

TEST(Deltree, RemovesATreeButNotWhatALinkPointsAt) {
    TempDir dir;
    const std::string outside = dir.file("outside");
    std::filesystem::create_directories(outside);
    WriteFile(outside + "/keep", "keep");
    const std::string tree = dir.file("tree");
    std::filesystem::create_directories(tree + "/a/b");
    WriteFile(tree + "/a/b/file", "x");
    // A deletion that followed this link would take the file in the outside folder with it.
    std::filesystem::create_directory_symlink(outside, tree + "/a/link");
    deltree(tree);
    EXPECT_FALSE(FolderExists(tree));
    EXPECT_EQ(test::ReadFile(outside + "/keep"), "keep");
    deltree(dir.file("missing"));  // no error
}

}  // namespace
}  // namespace korvane
