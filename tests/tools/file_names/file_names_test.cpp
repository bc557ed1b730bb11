// The tools that take file names from the converter, given names a Linux user may really have:
// a relative name that begins with "-", bytes that are not UTF-8, quotes and shell characters,
// and names of 252 to 255 bytes. Each tool is run from the folder that holds the files, with the
// names relative, as `korvane --batch -- -film.mkv` hands them on.

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_member.h"
#include "test_support.h"
#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

// Every stem gives "<stem>.mkv", "<stem>.rar" and "<stem>.0000.ts": the long stems make the
// longest of them 252 and 255 bytes.
const std::vector<std::string>& Stems() {
    static const std::vector<std::string> stems = {
        "-film",
        "--",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",  // UTF-8, also read in the C locale
        "caf\xe9",              // Latin-1, as an old FAT stick or Samba share gives it
        "\xff\xfe\x80 broken",  // no encoding at all
        "q\"uote 'x' $HOME `id` \\ ;&|",
        "-" + std::string(246, 'l'),  // "<stem>.0000.ts" is 255 bytes
        std::string(244, 'm'),        // "<stem>.0000.ts" is 252 bytes
        std::string(251, 'n'),        // "<stem>.mkv" is 255 bytes
    };
    return stems;
}

std::string Printable(const std::string& stem) {
    return stem.size() > 20 ? stem.substr(0, 3) + "...(" + std::to_string(stem.size()) + ")" : stem;
}

// Runs a tool with the given folder as its working folder, in the given locale ("" for ours).
RunResult RunIn(const std::string& folder, const std::string& tool,
                const std::vector<std::string>& args, const std::string& locale = "") {
    std::vector<std::string> argv = {"/usr/bin/env", "-C", folder};
    if (!locale.empty()) {
        argv.push_back("LC_ALL=" + locale);
    }
    argv.push_back(ToolPath(tool));
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

class FileNames : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clip_ = new TempDir;
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v",
                            "libx264", clip_->file("clip.mkv")}));
    }
    static void TearDownTestSuite() {
        delete clip_;
        clip_ = nullptr;
    }
    static std::string Clip() { return clip_->file("clip.mkv"); }

    TempDir dir_;

  private:
    static TempDir* clip_;
};

TempDir* FileNames::clip_ = nullptr;

TEST_F(FileNames, MediainfoReportsTheFileUnderItsOwnName) {
    for (const std::string& stem : Stems()) {
        SCOPED_TRACE(Printable(stem));
        const std::string name = stem + ".mkv";
        std::filesystem::copy_file(Clip(), dir_.file(name));
        for (const char* locale : {"", "C"}) {
            SCOPED_TRACE(locale);
            const RunResult run = RunIn(dir_.path(), "mediainfo", {"-f", name}, locale);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const std::string video = "Kind of stream" + std::string(18, ' ') + " : Video\n";
            EXPECT_NE(run.out.find(video), std::string::npos) << run.out.substr(0, 400);
            EXPECT_NE(run.out.find(" : " + name + "\n"), std::string::npos);  // File name line
            EXPECT_EQ(run.out.find("/proc/"), std::string::npos);
        }
    }
}

TEST_F(FileNames, MkvextractWritesTheTrack) {
    for (const std::string& stem : Stems()) {
        SCOPED_TRACE(Printable(stem));
        TempDir dir;
        const std::string name = stem + ".mkv";
        std::filesystem::copy_file(Clip(), dir.file(name));
        // The output is named like the source, as the converter's temp names are.
        const std::string output = stem.size() > 240 ? stem + ".h" : stem + ".h264";
        for (const char* locale : {"", "C"}) {
            SCOPED_TRACE(locale);
            std::filesystem::remove(dir.file(output));
            const RunResult run =
                RunIn(dir.path(), "mkvextract", {"tracks", name, "1:" + output}, locale);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            ASSERT_TRUE(std::filesystem::exists(dir.file(output)));
            EXPECT_GT(std::filesystem::file_size(dir.file(output)), 100u);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator()),
                      2);  // the source and that output, no file under a mangled name
        }
    }
}

TEST_F(FileNames, UnrarListsAndExtracts) {
    for (const std::string& stem : Stems()) {
        SCOPED_TRACE(Printable(stem));
        TempDir dir;
        const std::string archive = stem + ".rar";
        // The member is named like the archive; the destination folder begins with "-" too.
        const std::string member = "-" + std::string(stem.size() > 200 ? 10 : 0, 'x') + "m.mkv";
        WriteVolumes(StoredRar4({{member, "abcdef"}}), {dir.file(archive)});
        std::filesystem::create_directory(dir.file("-out"));
        const RunResult listing = RunIn(dir.path(), "unrar", {"lt", archive});
        EXPECT_EQ(listing.exitCode, 0) << listing.err;
        EXPECT_EQ(listing.out, member + " 6\n");
        const RunResult run = RunIn(dir.path(), "unrar", {"e", "-dh", archive, member, "-out"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir.file("-out/" + member)), "abcdef");
    }
}

TEST_F(FileNames, CatenorJoinsTheSet) {
    for (const std::string& stem : Stems()) {
        if (stem.size() + 8 > 255) {
            continue;  // "<stem>.0000.ts" cannot exist
        }
        SCOPED_TRACE(Printable(stem));
        TempDir dir;
        WriteFile(dir.file(stem + ".0000.ts"), "first");
        WriteFile(dir.file(stem + ".0001.TS"), "second");
        const RunResult run =
            RunIn(dir.path(), "catenor", {stem + ".0000.ts", "-joined.ts", "-progress"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir.file("-joined.ts")), "firstsecond");
        EXPECT_EQ(ReadFile(dir.file("-progress")), " 45 100");
    }
}

}  // namespace
}  // namespace korvane::test
