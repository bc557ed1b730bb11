// Runs that cannot succeed end with a non-zero exit, a message on standard error naming the
// cause, and no output file that could pass for a result.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <iostream>

#include <filesystem>

#include "media.h"

namespace tsmuxer_test {
namespace {

using korvane::test::TempDir;
using korvane::test::WriteFile;

// One row of the Causes table. The body of EndsWithAMessageAndNoOutput muxes `lines` with
// `extraOptions` and looks for `message` as a substring of standard error, so a row pins the line
// number and the start of the cause but not the full wording.
struct FailureCase {
    const char* name;
    // Rows may also use "@mkv", "@missing" and "@srt". The temp directory exists only while a test
    // runs, so the table holds placeholders and the test body puts in the quoted paths.
    std::vector<std::string> lines;  // "@corrupt" stands for a damaged source file
    const char* extraOptions;
    const char* message;  // part of the expected message
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its reports
// instead of the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state, since each run builds its inputs in its own TempDir. The plain TESTs below share
// only the name: they derive from testing::Test, and the parameterized runs are registered as
// Causes/FailureTest.
class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, EndsWithAMessageAndNoOutput) {
    const FailureCase& c = GetParam();
    TempDir dir;
    // A Matroska file cut off inside its first cluster and then overwritten with noise.
    std::string corrupt = korvane::test::ReadFile(Media("h264_ac3.mkv")).substr(0, 600);
    corrupt += std::string(20000, '\x33');
    WriteFile(dir.file("corrupt.mkv"), corrupt);
    // A well-formed cue, so that the row with the missing font face has nothing but the face to
    // fail on. Every row gets all the input files, whether it uses them or not; missing.mkv is the
    // one that is never written.
    WriteFile(dir.file("cues.srt"), "1\r\n00:00:00,500 --> 00:00:01,500\r\nHello\r\n\r\n");
    std::vector<std::string> lines;
    for (std::string line : c.lines) {
        // Only the first pair spells out its type, because the compiler deduces the list's element
        // type from it. Each key is replaced once per line, at its first occurrence, so a row
        // cannot use the same placeholder twice in one line.
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"@mkv", Quoted(Media("h264_ac3.mkv"))},
              {"@corrupt", Quoted(dir.file("corrupt.mkv"))},
              {"@missing", Quoted(dir.file("missing.mkv"))},
              {"@srt", Quoted(dir.file("cues.srt"))}}) {
            if (const size_t at = line.find(key); at != std::string::npos) {
                line.replace(at, key.size(), value);
            }
        }
        lines.push_back(line);
    }
    // With "--blu-ray" the same path names the root folder of the tree, so the exists() check at
    // the end covers a leftover file and a leftover folder alike.
    const std::string out = dir.file("out.ts");
    const auto result = Mux(dir, lines, out, c.extraOptions);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureTest,
    testing::Values(
        FailureCase{"CorruptInput",
                    {"V_MPEG4/ISO/AVC, @corrupt, fps=23.976, track=1", "A_AC3, @corrupt, track=2"},
                    "",
                    "line 2:"},
        FailureCase{"MissingTrack",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1", "A_AC3, @mkv, track=9"},
                    "",
                    "line 3: track 9 not found"},
        FailureCase{"WrongCodecOnTrack",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1", "A_DTS, @mkv, track=2"},
                    "",
                    "line 3: track 2"},
        FailureCase{"MissingFile",
                    {"V_MPEG4/ISO/AVC, @missing, fps=23.976, track=1", "A_AC3, @mkv, track=2"},
                    "",
                    "line 2: file"},
        FailureCase{"BluRayTreeFromCorruptInput",
                    {"V_MPEG4/ISO/AVC, @corrupt, fps=23.976, track=1", "A_AC3, @corrupt, track=2"},
                    "--auto-chapters=5 --blu-ray",
                    "line 2:"},
        FailureCase{"BluRayTreeWithBadChapters",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1", "A_AC3, @mkv, track=2"},
                    "--custom-chapters=00:00:00.000;00:61:00.000 --blu-ray",
                    "line 1: bad chapter list"},
        FailureCase{"TimeshiftBeyondRange",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1",
                     "A_AC3, @mkv, timeshift=-9223372036854775808ms, track=2"},
                    "",
                    "line 3: bad value"},
        FailureCase{"TextTrackFromAFileThatIsNotSrt",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1", "A_AC3, @mkv, track=2",
                     "S_TEXT/UTF8, @mkv,font-name=\"Arial\",font-size=60,video-width=1920"},
                    "--blu-ray",
                    "line 4:"},
        FailureCase{"TextTrackInAFaceThatIsMissing",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=23.976, track=1", "A_AC3, @mkv, track=2",
                     "S_TEXT/UTF8, @srt,font-name=\"/nonexistent/face.ttf\",font-size=60"},
                    "--blu-ray",
                    "line 4:"},
        FailureCase{"MalformedLine",
                    {"V_MPEG4/ISO/AVC, @mkv, fps=fast, track=1"},
                    "",
                    "line 2: bad value"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that holds a disc tree already is never written into: the new tree would mix with
// the old one's clips.
TEST(FailureTest, ExistingTreeIsLeftAlone) {
    TempDir dir;
    const std::string out = dir.file("film");
    std::filesystem::create_directories(out + "/BDMV/STREAM");
    // The clip is numbered 00004 on purpose: a new one-clip tree would write 00001.m2ts and never
    // touch this name, so the refusal has to come from the tree being there and not from a clash
    // of file names.
    WriteFile(out + "/BDMV/STREAM/00004.m2ts", "earlier clip");
    const auto result = Mux(dir,
                            {"V_MPEG4/ISO/AVC, " + Quoted(Media("h264_ac3.mkv")) + ", track=1",
                             "A_AC3, " + Quoted(Media("h264_ac3.mkv")) + ", track=2"},
                            out, "--blu-ray");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("already holds a disc tree"), std::string::npos) << result.err;
    EXPECT_EQ(korvane::test::ReadFile(out + "/BDMV/STREAM/00004.m2ts"), "earlier clip");
    EXPECT_FALSE(std::filesystem::exists(out + "/BDMV/STREAM/00001.m2ts"));
    EXPECT_FALSE(std::filesystem::exists(out + "/CERTIFICATE"));
}

// An output path that is not a regular file (a FIFO, a device node) is refused before a byte
// is written, and whatever stands there stays: a failed run removes only files it created.
TEST(FailureTest, AnOutputPathThatIsNoRegularFileStays) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        bool made;
    };
    // Both nodes are made while the array is initialized, and `made` keeps the outcome, as mknod
    // for a device needs privileges that a normal test run may lack.
    Case cases[] = {
        // The same node as /dev/full: every write fails with "No space left on device".
        {"device", dir.file("full.ts"),
         ::mknod(dir.file("full.ts").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0},
        {"fifo", dir.file("pipe.ts"), ::mkfifo(dir.file("pipe.ts").c_str(), 0600) == 0},
    };
    for (const Case& c : cases) {
        // GTEST_SKIP would return from the whole test and lose the other case, so a node that
        // could not be made is only noted and passed over.
        if (!c.made) {
            std::cout << "[  SKIPPED ] " << c.name << ": cannot make the node here\n";
            continue;
        }
        const auto result = Mux(dir,
                                {"V_MPEG4/ISO/AVC, " + Quoted(Media("h264_ac3.mkv")) + ", track=1",
                                 "A_AC3, " + Quoted(Media("h264_ac3.mkv")) + ", track=2"},
                                c.path);
        EXPECT_NE(result.exitCode, 0) << c.name;
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos)
            << c.name << ": " << result.err;
        // lstat looks at the node without opening it; opening the FIFO to read would block until a
        // writer came.
        struct stat st {};
        ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.name << " was removed";
        EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name;
    }
}

TEST(FailureTest, FullDiskEndsWithAWriteError) {
    TempDir dir;
    const std::string mountPoint = dir.file("small");
    std::filesystem::create_directory(mountPoint);
    // Mounting needs privileges, hence the skip. The source must mux to more than 1 MiB, or the
    // runs would not fill the disk.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    const std::string out = mountPoint + "/out.ts";
    const auto result =
        Mux(dir,
            {"V_MPEG4/ISO/AVC, " + Quoted(Media("split_source.mkv")) + ", fps=25, track=1",
             "A_AC3, " + Quoted(Media("split_source.mkv")) + ", track=2"},
            out);
    // Taken before the second run and before the unmount: afterwards the path leads into the bare
    // mount point, where no output would ever be found. The expectations wait until after umount,
    // and no ASSERT may come between mount and umount, since its early return would leave the
    // tmpfs mounted.
    const bool left = std::filesystem::exists(out);
    // The same as a disc tree: the run fails while its first clip is being written.
    const std::string tree = mountPoint + "/film";
    const auto treeResult =
        Mux(dir,
            {"V_MPEG4/ISO/AVC, " + Quoted(Media("split_source.mkv")) + ", fps=25, track=1",
             "A_AC3, " + Quoted(Media("split_source.mkv")) + ", track=2"},
            tree, "--blu-ray");
    const bool treeLeft = std::filesystem::exists(tree);
    ::umount(mountPoint.c_str());
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_FALSE(left) << "a partial output must not stay behind";
    EXPECT_NE(treeResult.exitCode, 0);
    EXPECT_NE(treeResult.err.find("No space left on device"), std::string::npos) << treeResult.err;
    EXPECT_FALSE(treeLeft) << "a partial tree must not stay behind";
}

}  // namespace
}  // namespace tsmuxer_test
