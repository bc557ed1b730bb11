// catenor run as korvane runs it: the real program on real segment files.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "file_snapshot.h"
#include "joiner/segment_joiner.h"
#include "test_support.h"

namespace korvane {
namespace {

using test::ReadFile;
using test::WriteFile;

// Each test gets a fresh folder in dir_ and runs the built program on it, with the arguments in
// the order first segment, output, progress file.
class CatenorTest : public ::testing::Test {
  protected:
    test::RunResult catenor(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {test::ToolPath("catenor")};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }
    std::string seg(int n) const {
        char name[32];
        // Four digits with leading zeros, so seg(1) is rec.0001.ts; the program finds the later
        // segments by counting this number up.
        std::snprintf(name, sizeof name, "rec.%04d.ts", n);
        return dir_.file(name);
    }
    test::TempDir dir_;
};

TEST_F(CatenorTest, JoinsThreeSegmentsInOrderWithExactProgress) {
    WriteFile(seg(1), std::string(10, 'a'));
    WriteFile(seg(2), std::string(20, 'b'));
    WriteFile(seg(3), std::string(30, 'c'));
    // The old output must be replaced, not appended to.
    WriteFile(dir_.file("rec.ts"), "stale output");
    const auto r = catenor({seg(1), dir_.file("rec.ts"), dir_.file("rec.m2split.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_.file("rec.ts")),
              std::string(10, 'a') + std::string(20, 'b') + std::string(30, 'c'));
    // One entry after each segment, rounded down: 10 of 60 bytes is 16, 30 of 60 is 50, 60 of 60
    // is 100.
    EXPECT_EQ(ReadFile(dir_.file("rec.m2split.txt")), " 16 50 100");
}

TEST_F(CatenorTest, TheChainEndsAtAGapOrAnEmptySegment) {
    struct Case {
        std::vector<std::pair<int, std::string>> segments;
        std::string joined, progress;
    };
    // The percentages count only the segments that are joined: "one" alone is already 100 although
    // 0003 exists, and "zero", "one", "two" end at 4, 7 and 10 of 10 bytes.
    const Case cases[] = {
        {{{1, "one"}, {3, "three"}}, "one", " 100"},                          // 0002 missing
        {{{1, "one"}, {2, ""}, {3, "three"}}, "one", " 100"},                 // 0002 empty
        {{{0, "zero"}, {1, "one"}, {2, "two"}}, "zeroonetwo", " 40 70 100"},  // from 0000
    };
    for (const Case& c : cases) {
        // A folder for each case, so that segments of an earlier case cannot lengthen the chain of
        // the next.
        test::TempDir dir;
        for (const auto& [n, text] : c.segments) {
            char name[32];
            std::snprintf(name, sizeof name, "/rec.%04d.ts", n);
            WriteFile(dir.path() + name, text);
        }
        const std::string first =
            dir.path() + (c.segments[0].first == 0 ? "/rec.0000.ts" : "/rec.0001.ts");
        catenor({first, dir.file("out.ts"), dir.file("progress")});
        EXPECT_EQ(ReadFile(dir.file("out.ts")), c.joined);
        EXPECT_EQ(ReadFile(dir.file("progress")), c.progress);
    }
}

TEST_F(CatenorTest, JoinsTheWholeSetWhateverTheCaseOfItsNames) {
    struct Case {
        std::vector<std::string> names;  // in order; the first is handed to catenor
    };
    // The spelling may change from one segment to the next, and the last set starts at 0005, so
    // counting begins at the number handed over.
    const Case cases[] = {
        {{"rec.0000.ts", "rec.0001.ts", "rec.0002.ts"}},
        {{"REC.0000.TS", "REC.0001.TS", "REC.0002.TS"}},
        {{"Rec.0000.ts", "Rec.0001.Ts", "Rec.0002.TS", "Rec.0003.tS"}},
        {{"x.0005.TS", "x.0006.TS", "x.0007.ts"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string expected;
        for (size_t i = 0; i < c.names.size(); ++i) {
            // Length and letter differ for each segment (7 times 'a', 8 times 'b'), so a lost,
            // doubled or swapped one changes the joined bytes.
            const std::string bytes(7 + i, static_cast<char>('a' + i));
            WriteFile(dir.file(c.names[i]), bytes);
            expected += bytes;
        }
        const auto r = catenor({dir.file(c.names[0]), dir.file("joined.ts"), ""});
        EXPECT_EQ(r.exitCode, 0) << c.names[0] << r.err;
        EXPECT_EQ(ReadFile(dir.file("joined.ts")), expected) << c.names[0];
        // The sources must still have their full length after the join.
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(ReadFile(dir.file(c.names[i])).size(), 7 + i) << c.names[i];
        }
    }
}

TEST_F(CatenorTest, SegmentsLargerThanOneTransferAndNoProgressFile) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    // Two full transfers and a rest of 4321 bytes, so the copy loop has to handle a short last
    // piece.
    std::string big(kMaxTransfer * 2 + 4321, '\0');
    for (char& c : big) {
        c = static_cast<char>(random());
    }
    WriteFile(seg(1), big);
    WriteFile(seg(2), "tail");
    const auto r = catenor({seg(1), dir_.file("out.ts"), ""});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a failure does not print the whole content.
    EXPECT_TRUE(ReadFile(dir_.file("out.ts")) == big + "tail");
    // The two segments and the output: an empty progress path must not leave a file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);

    // With a progress file: an entry when a transfer changes the whole percentage.
    catenor({seg(1), dir_.file("out2.ts"), dir_.file("progress")});
    // The first transfer ends just below half, the second just below the whole. The rest of the
    // big segment leaves only the 4 bytes of "tail" open, which is still 99 and adds no entry;
    // "tail" then brings 100.
    EXPECT_EQ(ReadFile(dir_.file("progress")), " 49 99 100");
}

TEST_F(CatenorTest, WithoutArgumentsItExplainsItselfAndTouchesNothing) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // No arguments, a segment without an output, and an empty segment name beside a valid output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {seg(1)}, {"", dir_.file("out.ts"), ""}}) {
        const auto r = catenor(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("This program is intended for use by korvane not on its own!"),
                  std::string::npos);
    }
    // The segment was never created, so an empty folder shows that no output or progress file was
    // made either.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(CatenorTest, NeverOverwritesASegment) {
    WriteFile(seg(1), "one");
    WriteFile(seg(2), "two");
    // First the output is the second segment, which the command line does not name as a source and
    // only the chain reaches; then the progress file is the first segment.
    for (const auto& [out, progress] :
         {std::pair{seg(2), dir_.file("p")}, {dir_.file("o"), seg(1)}}) {
        const auto r = catenor({seg(1), out, progress});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(ReadFile(seg(1)), "one");
        EXPECT_EQ(ReadFile(seg(2)), "two");
    }
}

TEST_F(CatenorTest, WhatIsNotARegularFileAtTheOutputOrProgressPathStaysAsItWas) {
    WriteFile(seg(1), "one");
    WriteFile(seg(2), "two");
    WriteFile(dir_.file("mine.txt"), "the user's");
    const std::string out = dir_.file("out.ts");
    const std::string progress = dir_.file("progress");
    const struct {
        const char* name;
        std::string path;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"FIFO at the output", out,
         [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"FIFO at the progress file", progress,
         [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"device at the output", out,
         [](const std::string& p) {
             // Character device 1, 3 is the null device on Linux.
             return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }},
        {"folder at the output", out,
         [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        {"link at the output", out,
         [this](const std::string& p) {
             // The link leads to a regular file, so writing through it would change the user's
             // mine.txt.
             return ::symlink(dir_.file("mine.txt").c_str(), p.c_str()) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make(c.path)) {
            continue;  // a device node needs privileges the test may not have
        }
        // Taken after the special file is made, so it covers that file, both segments and
        // mine.txt; the refusal must come before anything is created or changed.
        const test::FileSnapshot before = test::Snapshot(dir_.path());
        const auto r = catenor({seg(1), out, progress});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(test::Snapshot(dir_.path()), before);
        // lstat looks at the link itself; stat would follow it to mine.txt and report a regular
        // file.
        struct stat st {};
        EXPECT_EQ(::lstat(c.path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        // Frees the path for the next case, which may use the same one; for a link only the link
        // goes, not its target.
        std::filesystem::remove(c.path);
    }
}

// A chain with no segments counts as a finished join: exit code 0, an output of zero bytes, and no
// percentage, since nothing was transferred.
TEST_F(CatenorTest, AMissingFirstSegmentGivesAnEmptyOutput) {
    const auto r = catenor({seg(1), dir_.file("out.ts"), dir_.file("progress")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(FileExists(dir_.file("out.ts")));
    EXPECT_EQ(BigFileSize(dir_.file("out.ts")), 0);
    EXPECT_EQ(ReadFile(dir_.file("progress")), "");
}

}  // namespace
}  // namespace korvane
