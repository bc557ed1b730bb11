// The naming rules of unrar, checked directly: how the volumes of a set are found, and how a
// member's name becomes a listing line and a file name.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "tools/unrar/member_name.h"
#include "tools/unrar/volume_set.h"

namespace korvane::unrar {
namespace {

// A part number goes up by one and keeps its zero padding, so part009 gives part010; it grows a
// digit only when all its digits are nines, as part99 to part100. In the other scheme .rar leads
// to .r00, and after 99 the letter moves on, so r99 gives s00. An empty result means no next
// volume, as after z99. Letter case carries over.
TEST(NextVolumeName, FollowsBothNamingSchemes) {
    const struct {
        const char* volume;
        const char* next;
    } cases[] = {
        {"/in/film.part1.rar", "/in/film.part2.rar"},
        {"film.part01.rar", "film.part02.rar"},
        {"film.part009.rar", "film.part010.rar"},
        {"film.part9.rar", "film.part10.rar"},
        {"film.part99.rar", "film.part100.rar"},
        {"Film.PART1.RAR", "Film.PART2.RAR"},
        {"film.rar", "film.r00"},
        {"FILM.RAR", "FILM.R00"},
        {"film.r00", "film.r01"},
        {"film.r09", "film.r10"},
        {"film.r99", "film.s00"},
        {"FILM.R99", "FILM.S00"},
        {"film.z99", ""},
        // Digits without ".part" before them, or ".part" in a folder name, are no part number.
        {"/in/part1.rar", "/in/part1.r00"},
        {"film 2.rar", "film 2.r00"},
        {"/in.part1.rar/film.rar", "/in.part1.rar/film.r00"},
        {"film.mkv", ""},
        {"film.a00", ""},
        {"/in/film.r00/x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextVolumeName(c.volume), c.next) << c.volume;
    }
}

// With part04 absent, part05 must stay out although it exists: the walk stops at the first gap.
TEST(VolumeSetOf, TakesFollowingVolumesUpToTheFirstMissingOne) {
    test::TempDir dir;
    for (const char* name : {"a.part01.rar", "a.part02.rar", "a.part03.rar", "a.part05.rar",
                             "b.rar", "b.r00", "b.r01"}) {
        // One byte is no RAR data, so these sets can come only from names and from what is on
        // disk.
        test::WriteFile(dir.file(name), "x");
    }
    std::filesystem::create_directory(dir.file("b.r02"));  // a folder is no volume

    EXPECT_EQ(VolumeSetOf(dir.file("a.part01.rar")),
              (std::vector<std::string>{dir.file("a.part01.rar"), dir.file("a.part02.rar"),
                                        dir.file("a.part03.rar")}));
    EXPECT_EQ(VolumeSetOf(dir.file("b.rar")),
              (std::vector<std::string>{dir.file("b.rar"), dir.file("b.r00"), dir.file("b.r01")}));
    // c.rar was never written, yet it is returned: the given path heads the set whether or not it
    // exists.
    EXPECT_EQ(VolumeSetOf(dir.file("c.rar")), (std::vector<std::string>{dir.file("c.rar")}));
}

// Each control byte, 0x7f included, turns into one "?", so "\r\t" gives two. Only outer spaces go,
// and a name of nothing but spaces ends up empty.
TEST(MemberName, ListedNameStaysOnOneTrimmedLine) {
    const struct {
        const char* stored;
        const char* listed;
    } cases[] = {
        {"Sub Dir/My Film (2010).mkv", "Sub Dir/My Film (2010).mkv"},
        {"  Film.mkv  ", "Film.mkv"},
        {"Film\n.mkv", "Film?.mkv"},
        {"a\r\tb\x7f.mkv", "a??b?.mkv"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListedName(c.stored), c.listed) << c.stored;
    }
}

// The last path element becomes the file name, with empty elements skipped, so "a//b/" gives "b".
// A ".." element anywhere makes the result empty, even when a usable name follows it, while "..."
// is an ordinary name. A backslash does not separate elements.
TEST(MemberName, ExtractedFileNameNeverLeavesTheFolder) {
    const struct {
        const char* listed;
        const char* file;
    } cases[] = {
        {"Film.mkv", "Film.mkv"},
        {"Sub Dir/Film.mkv", "Film.mkv"},
        {"/etc/Film.mkv", "Film.mkv"},
        {"a//b/", "b"},
        {"a/./b", "b"},
        {"...", "..."},
        {"a\\b.mkv", "a\\b.mkv"},
        {"../Film.mkv", ""},
        {"a/../../Film.mkv", ""},
        {"a/..", ""},
        {"..", ""},
        {"a/.", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractedFileName(c.listed), c.file) << c.listed;
    }
}

// A ".mkv" that ends the whole name does not count; one before the end does, even in a folder, so
// "Old.MKV/film.mkv" is true.
TEST(MemberName, InnerMkvMarkIsFoundWhateverTheCase) {
    EXPECT_FALSE(HasInnerMkvMark("Film.mkv"));
    EXPECT_FALSE(HasInnerMkvMark("Sub/FILM.MKV"));
    EXPECT_FALSE(HasInnerMkvMark("film.avi"));
    EXPECT_TRUE(HasInnerMkvMark("film.mkv.nfo"));
    EXPECT_TRUE(HasInnerMkvMark("Old.MKV/film.mkv"));
}

}  // namespace
}  // namespace korvane::unrar
