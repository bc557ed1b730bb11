/*
 * Checks the change of an AVCHD tree to the short upper-case names for USB, first name by name and
 * then on disk. AvchdUsbName maps one file name and gives an empty string for a name that stays;
 * avchdtousb renames the files of a whole folder tree. Listing() turns a tree into a sorted set,
 * so one comparison covers files, folders and leftovers. The last test covers a short name that is
 * already taken.
 */
#include "converter/output/avchd_usb_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "test_support.h"

namespace korvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The ending .bdmv alone is not enough for a short name, as id.bdmv shows. A clip or playlist
// keeps its number and just its ending changes.
TEST(AvchdUsbNames, ShortNamesAreCaseSensitive) {
    const struct {
        std::string name;
        std::string shortName;
    } cases[] = {
        {"00001.m2ts", "00001.MTS"},
        {"00001.clpi", "00001.CPI"},
        {"00000.mpls", "00000.MPL"},
        {"index.bdmv", "INDEX.BDM"},
        {"MovieObject.bdmv", "MOVIEOBJ.BDM"},
        {"00001.M2TS", ""},  // compared with case: stays
        {"INDEX.BDMV", ""},
        {"id.bdmv", ""},
        {"notes.txt", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvchdUsbName(c.name), c.shortName) << c.name;
    }
}

// Paths are relative to root and folders end in a slash, so a file in a folder's place would not
// match. The set hides the order in which the iterator visits entries.
std::set<std::string> Listing(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        names.insert(std::filesystem::relative(entry.path(), root).string() +
                     (entry.is_directory() ? "/" : ""));
    }
    return names;
}

TEST(AvchdUsbNames, RenamesTheWholeTreeAndKeepsFolders) {
    TempDir dir;
    const std::string root = dir.file("AVCHD");
    for (const char* file :
         {"BDMV/index.bdmv", "BDMV/MovieObject.bdmv", "BDMV/PLAYLIST/00000.mpls",
          "BDMV/CLIPINF/00001.clpi", "BDMV/CLIPINF/00002.clpi", "BDMV/STREAM/00001.m2ts",
          "BDMV/STREAM/00002.m2ts", "BDMV/BACKUP/index.bdmv", "BDMV/BACKUP/MovieObject.bdmv",
          "BDMV/BACKUP/PLAYLIST/00000.mpls", "BDMV/BACKUP/CLIPINF/00001.clpi",
          "BDMV/BACKUP/CLIPINF/00002.clpi"}) {
        std::filesystem::create_directories(
            std::filesystem::path(dir.file("AVCHD/") + file).parent_path());
        // Each file holds its own old path, so its bytes still tell after the renaming which file
        // it was.
        WriteFile(root + "/" + file, file);
    }
    std::filesystem::create_directories(root + "/CERTIFICATE/BACKUP");

    EXPECT_EQ(avchdtousb(root), 0);

    const std::set<std::string> expected = {"BDMV/",
                                            "BDMV/INDEX.BDM",
                                            "BDMV/MOVIEOBJ.BDM",
                                            "BDMV/PLAYLIST/",
                                            "BDMV/PLAYLIST/00000.MPL",
                                            "BDMV/CLIPINF/",
                                            "BDMV/CLIPINF/00001.CPI",
                                            "BDMV/CLIPINF/00002.CPI",
                                            "BDMV/STREAM/",
                                            "BDMV/STREAM/00001.MTS",
                                            "BDMV/STREAM/00002.MTS",
                                            "BDMV/BACKUP/",
                                            "BDMV/BACKUP/INDEX.BDM",
                                            "BDMV/BACKUP/MOVIEOBJ.BDM",
                                            "BDMV/BACKUP/PLAYLIST/",
                                            "BDMV/BACKUP/PLAYLIST/00000.MPL",
                                            "BDMV/BACKUP/CLIPINF/",
                                            "BDMV/BACKUP/CLIPINF/00001.CPI",
                                            "BDMV/BACKUP/CLIPINF/00002.CPI",
                                            "CERTIFICATE/",
                                            "CERTIFICATE/BACKUP/"};
    // Equality also catches an old name that is still there next to its short one.
    EXPECT_EQ(Listing(root), expected);
    // Renamed, not rewritten.
    EXPECT_EQ(ReadFile(root + "/BDMV/STREAM/00002.MTS"), "BDMV/STREAM/00002.m2ts");
}

TEST(AvchdUsbNames, NeverRenamesOverATakenName) {
    TempDir dir;
    WriteFile(dir.file("00001.m2ts"), "clip");
    WriteFile(dir.file("00001.MTS"), "already here");
    WriteFile(dir.file("00002.m2ts"), "other clip");

    // One name is taken and the result is 1, where the full renaming above gave 0. The clash must
    // not stop the rest: 00002.m2ts still gets its short name.
    EXPECT_EQ(avchdtousb(dir.path()), 1);

    EXPECT_EQ(ReadFile(dir.file("00001.m2ts")), "clip");
    EXPECT_EQ(ReadFile(dir.file("00001.MTS")), "already here");
    EXPECT_EQ(ReadFile(dir.file("00002.MTS")), "other clip");
}

}  // namespace
}  // namespace korvane
