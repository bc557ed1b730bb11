#include "converter/output/avchd_patches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "converter/output/number_base.h"
#include "converter/output/patch_file_bytes.h"
#include "mpls_fixture.h"
#include "test_support.h"

namespace korvane {
namespace {

using test::BuildPlaylist;
using test::FixtureItem;
using test::FixtureMark;
using test::ParsePlaylist;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(PatchMpls, OneItemPlaylistGetsTheLeadInInFront) {
    TempDir dir;
    const std::string path = dir.file("00000.mpls");
    const std::string before = BuildPlaylist({{"00001", 90000, 3386192}}, {{0, 90000}});
    WriteFile(path, before);

    const PatchResult result = patchmpls(path, "00002", "1080p");
    ASSERT_TRUE(result.done) << result.problem;

    const std::string after = ReadFile(path);
    EXPECT_EQ(after.size(), before.size() + 80);
    const test::ReadPlaylist pl = ParsePlaylist(after);
    ASSERT_TRUE(pl.ok) << pl.error;
    ASSERT_EQ(pl.items.size(), 2u);
    EXPECT_EQ(pl.items[0].clip, "00002");
    EXPECT_EQ(pl.items[0].length, 64u);
    EXPECT_EQ(pl.items[0].in, 27000000u);
    EXPECT_EQ(pl.items[0].out, 27043168u);
    EXPECT_EQ(pl.items[1].clip, "00001");
    // The film's item keeps its times on its own clip.
    EXPECT_EQ(pl.items[1].in, 90000u);
    EXPECT_EQ(pl.items[1].out, 3386192u);
    ASSERT_EQ(pl.marks.size(), 2u);
    // The lead-in's chapter mark lies on the lead-in itself, at its IN_time.
    EXPECT_EQ(pl.marks[0].type, 1);
    EXPECT_EQ(pl.marks[0].item, 0);
    EXPECT_EQ(pl.marks[0].time, 27000000u);
    EXPECT_EQ(pl.marks[1].item, 1);
    EXPECT_EQ(pl.marks[1].time, 90000u);

    // The inserted item byte for byte: its length 00 40, the clip name, then the fixed fields.
    EXPECT_EQ(after.substr(68, 2), std::string("\x00\x40", 2));
    EXPECT_EQ(after.substr(70, 5), "00002");
    EXPECT_EQ(BytesToHex(after.substr(75, 55)),
              "4D325453000100019BFCC0019CA560000000000000000000000000001E000001000000000000000000"
              "000009011011000000000000051B");
    EXPECT_EQ(BytesToHex(after.substr(130, 4)), "61000000");
    // The rest of the old file is where it was, or 66 bytes on (80 for the marks), except for
    // the fields the patch moves: the mark address, the play list length and item count, the
    // old mark's item.
    EXPECT_EQ(after.substr(0, 12), before.substr(0, 12));
    EXPECT_EQ(after.substr(16, 42), before.substr(16, 42));
    EXPECT_EQ(after.substr(66, 3), before.substr(66, 3));
    const size_t oldItem = 2 + pl.items[1].length;
    EXPECT_EQ(after.substr(134, oldItem), before.substr(68, oldItem));
    const size_t oldMark = before.size() - 14;
    EXPECT_EQ(after.substr(oldMark + 80, 2), before.substr(oldMark, 2));
    EXPECT_EQ(after.substr(oldMark + 80 + 4), before.substr(oldMark + 4));
}

TEST(PatchMpls, TenItemsAllMoveOnWithTheirMarks) {
    TempDir dir;
    const std::string path = dir.file("00000.mpls");
    std::vector<FixtureItem> items;
    std::vector<FixtureMark> marks;
    for (uint16_t i = 0; i < 10; ++i) {
        const std::string clip = "0000" + std::to_string(i);
        items.push_back({clip.substr(clip.size() - 5), 90000u + i, 900000u + i});
        marks.push_back({i, 90000u + i});
        marks.push_back({i, 450000u + i});
    }
    WriteFile(path, BuildPlaylist(items, marks, true));

    ASSERT_TRUE(patchmpls(path, "00011", "720p").done);

    const test::ReadPlaylist pl = ParsePlaylist(ReadFile(path));
    ASSERT_TRUE(pl.ok) << pl.error;
    EXPECT_EQ(pl.extension, "EXTDATA!");
    ASSERT_EQ(pl.items.size(), 11u);
    EXPECT_EQ(pl.items[0].clip, "00011");
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(path)[130]), 0x51);  // 720p, 23.976
    for (size_t i = 1; i < 11; ++i) {
        EXPECT_EQ(pl.items[i].clip, items[i - 1].clip);
        EXPECT_EQ(pl.items[i].in, items[i - 1].in) << i;
        EXPECT_EQ(pl.items[i].out, items[i - 1].out) << i;
    }
    ASSERT_EQ(pl.marks.size(), 21u);
    for (size_t i = 1; i < 21; ++i) {
        EXPECT_EQ(pl.marks[i].item, marks[i - 1].item + 1) << i;
        EXPECT_EQ(pl.marks[i].time, marks[i - 1].time) << i;
    }
}

// libbluray, which players build on, reads the patched playlist: the lead-in and the film as
// two clips, a chapter more, the lead-in's 0.96 s longer.
TEST(PatchMpls, LibblurayReadsThePatchedPlaylist) {
    TempDir dir;
    for (const char* sub : {"PLAYLIST", "CLIPINF", "STREAM"}) {
        std::filesystem::create_directories(dir.file("BDMV/") + sub);
    }
    WriteFile(dir.file("BDMV/CLIPINF/00001.clpi"), test::BuildClipInfo(90000, 3386192, 1000));
    WriteFile(dir.file("BDMV/CLIPINF/00002.clpi"), test::BuildClipInfo(27000000, 27043168, 90));
    const std::string path = dir.file("BDMV/PLAYLIST/00000.mpls");
    WriteFile(path, BuildPlaylist({{"00001", 90000, 3386192}}, {{0, 90000}, {0, 1440000}}));
    const auto list = [&dir] {
        const test::RunResult r = test::Run({"/usr/bin/bd_list_titles", "-a", dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    ASSERT_NE(list().find("duration: 00:01:13 chapters:   2 angles:  1 clips:   1"),
              std::string::npos)
        << list();

    ASSERT_TRUE(patchmpls(path, "00002", "1080p").done);
    EXPECT_NE(list().find("duration: 00:01:14 chapters:   3 angles:  1 clips:   2"),
              std::string::npos)
        << list();
}

// Playlists the patch cannot keep consistent stay byte for byte as they were.
TEST(PatchMpls, LeavesWhatItCannotHandleAsItWas) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no marks", BuildPlaylist({{"00001", 90000, 3386192}}, {})},
        {"first play item of 256 bytes", BuildPlaylist({{"00001", 90000, 3386192, 13}}, {{0, 0}})},
        {"not a playlist", "HDMV0200" + std::string(200, '\0')},
        {"cut short", BuildPlaylist({{"00001", 90000, 3386192}}, {{0, 90000}}).substr(0, 150)},
        {"mark on a missing item", BuildPlaylist({{"00001", 90000, 3386192}}, {{3, 90000}})},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("00000.mpls");
        WriteFile(path, c.bytes);
        const PatchResult result = patchmpls(path, "00002", "1080p");
        EXPECT_FALSE(result.done) << c.name;
        EXPECT_NE(result.problem, "") << c.name;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
    }
    // A playlist whose items lie in a sub-path's way is refused too.
    std::string subpath = BuildPlaylist({{"00001", 90000, 3386192}}, {{0, 90000}});
    subpath[67] = 1;
    TempDir dir;
    WriteFile(dir.file("p.mpls"), subpath);
    EXPECT_FALSE(patchmpls(dir.file("p.mpls"), "00002", "1080p").done);
}

// A clip-info file made for the tests: "HDMV0200", addresses, ClipInfo with a packet count.
std::string Clpi(uint32_t packets) {
    std::string b = "HDMV0200" + std::string(120, '\x11');
    for (int i = 0; i < 4; ++i) {
        b[56 + i] = static_cast<char>(packets >> (24 - 8 * i) & 0xFF);
    }
    return b;
}

struct Tree {
    TempDir dir;
    Tree() {
        for (const char* sub : {"STREAM", "CLIPINF", "BACKUP/CLIPINF"}) {
            std::filesystem::create_directories(dir.file("BDMV/") + sub);
        }
    }
    std::string path(const std::string& below) const { return dir.file(below); }
};

TEST(FixClpi, CountsTheStreamIn192BytePackets) {
    const struct {
        double streamsize;
        std::string count;  // big-endian, as hex
    } cases[] = {
        {4000000000.0, "013DE435"},  // 20833333.33 packets
        {0, "00000000"},
        {191, "00000001"},
        {96, "00000000"},   // half a packet: halves go to the even number
        {288, "00000002"},  // 1.5
        {480, "00000002"},  // 2.5
    };
    for (const auto& c : cases) {
        Tree tree;
        const std::string stream = tree.path("BDMV/STREAM/00001.m2ts");
        WriteFile(stream, "");
        ASSERT_EQ(::truncate(stream.c_str(), static_cast<off_t>(c.streamsize)), 0);
        const std::string before = Clpi(7);
        WriteFile(tree.path("BDMV/CLIPINF/00001.clpi"), before);
        WriteFile(tree.path("BDMV/BACKUP/CLIPINF/00001.clpi"), before);

        const PatchResult result = fixclpi(tree.dir.path(), "00001");
        ASSERT_TRUE(result.done) << result.problem;
        const std::string after = ReadFile(tree.path("BDMV/CLIPINF/00001.clpi"));
        EXPECT_EQ(BytesToHex(after.substr(56, 4)), c.count) << c.streamsize;
        EXPECT_EQ(after.substr(0, 56) + after.substr(60), before.substr(0, 56) + before.substr(60));
        EXPECT_EQ(ReadFile(tree.path("BDMV/BACKUP/CLIPINF/00001.clpi")), after);
    }
}

TEST(AvchdPatches, MissingFilesAreNeverCreated) {
    Tree tree;
    // No playlist.
    EXPECT_FALSE(patchmpls(tree.path("BDMV/PLAYLIST/00000.mpls"), "00002", "1080p").done);
    EXPECT_FALSE(std::filesystem::exists(tree.path("BDMV/PLAYLIST/00000.mpls")));
    // A stream without its clip-info file.
    WriteFile(tree.path("BDMV/STREAM/00001.m2ts"), std::string(192, 'x'));
    EXPECT_FALSE(fixclpi(tree.dir.path(), "00001").done);
    EXPECT_FALSE(std::filesystem::exists(tree.path("BDMV/CLIPINF/00001.clpi")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("BDMV/BACKUP/CLIPINF/00001.clpi")));
    // A clip-info file without its stream keeps its count.
    WriteFile(tree.path("BDMV/CLIPINF/00002.clpi"), Clpi(9));
    EXPECT_FALSE(fixclpi(tree.dir.path(), "00002").done);
    EXPECT_EQ(ReadFile(tree.path("BDMV/CLIPINF/00002.clpi")), Clpi(9));
    // The LPCM mark on a missing stream file.
    EXPECT_FALSE(PatchFileBytes(tree.path("BDMV/STREAM/00003.m2ts")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("BDMV/STREAM/00003.m2ts")));
}

}  // namespace
}  // namespace korvane
