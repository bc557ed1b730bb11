// "unrar lt ARCHIVE": one line per file, as the converter reads it. Every test runs the built
// tool on RAR 4 and RAR 5 archives that the test writes.

#include <gtest/gtest.h>

#include <filesystem>

#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

class Listing : public ::testing::TestWithParam<RarFormat> {
  protected:
    std::string Write(const std::vector<FixtureMember>& members, const std::string& name,
                      size_t volumeData = 0) {
        const Volumes volumes = StoredRar(GetParam(), members, volumeData);
        std::vector<std::string> paths{dir.file(name)};
        for (size_t i = 1; i < volumes.size(); ++i) {
            paths.push_back(
                dir.file(name.substr(0, name.size() - 4) + ".r0" + std::to_string(i - 1)));
        }
        return WriteVolumes(volumes, paths);
    }

    TempDir dir;
};

TEST_P(Listing, ShowsEachFileWithItsPathAndSizeAndLeavesFoldersOut) {
    const std::string archive = Write({{"readme.txt", "hello"},
                                       {"Sub Folder", "", true},
                                       {"Sub Folder/My Film (2010).mkv", PatternData(1000, 1)},
                                       {"Sub Folder/Deeper/empty.dat", ""},
                                       {"z.mkv", PatternData(3, 2)}},
                                      "film.rar");
    const RunResult r = RunUnrar({"lt", archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "readme.txt 5\n"
              "Sub Folder/My Film (2010).mkv 1000\n"
              "Sub Folder/Deeper/empty.dat 0\n"
              "z.mkv 3\n");
}

TEST_P(Listing, ConverterFindsTheFilmEvenWhenOtherNamesAndThePathMentionMkv) {
    // The archive's own folder and name hold ".mkv", and a member whose name holds ".mkv"
    // before its end comes first in the archive: the converter must still read the film.
    std::filesystem::create_directory(dir.file("old.mkv files"));
    const std::string archive = Write({{"The Film.mkv.nfo", "notes"},
                                       {"Old.MKV/x.txt", "x"},
                                       {"Sub/The Film (2010) 720p.MKV", PatternData(4321, 3)}},
                                      "old.mkv files/the film.mkv.rar");
    const RunResult r = RunUnrar({"lt", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ConverterReading reading = ReadAsConverter(r.out);
    EXPECT_EQ(reading.name, "Sub/The Film (2010) 720p.MKV");
    EXPECT_EQ(reading.size, 4321);
    // Nothing is dropped: the two other files are still listed, after the film.
    EXPECT_EQ(r.out,
              "Sub/The Film (2010) 720p.MKV 4321\n"
              "The Film.mkv.nfo 5\n"
              "Old.MKV/x.txt 1\n");
}

TEST_P(Listing, NonAsciiNamesComeOutAsUtf8InAnyLocale) {
    const std::string name = "Fïlm Ünïcode/日本語 фильм.mkv";
    const std::string archive = Write({{name, PatternData(10, 4)}}, "film.rar");
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        const RunResult r = test::Run({"/usr/bin/env", locale, ToolPath("unrar"), "lt", archive});
        EXPECT_EQ(r.exitCode, 0) << locale << ": " << r.err;
        EXPECT_EQ(r.out, name + " 10\n") << locale;
    }
}

TEST_P(Listing, SplitMembersAreListedOnceWithTheirWholeSize) {
    // Four volumes, both members split. (libarchive 3.6 cannot read a RAR 5 set whose last
    // volume is shorter than 512 bytes, so the last one here is longer.)
    const std::string archive =
        Write({{"first.mkv", PatternData(2500, 5)}, {"second.txt", PatternData(1200, 6)}},
              "film.rar", 1000);
    ASSERT_TRUE(std::filesystem::exists(dir.file("film.r02")));
    const RunResult r = RunUnrar({"lt", archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "first.mkv 2500\nsecond.txt 1200\n");
}

TEST_P(Listing, AFileThatOnlyLooksLikeTheNextVolumeIsNotReadInto) {
    // film.rar is a single archive; film.r00 is another archive that merely has the name its
    // next volume would have.
    const std::string archive = Write({{"Film.mkv", PatternData(600, 7)}}, "film.rar");
    WriteFile(dir.file("film.r00"), StoredRar(GetParam(), {{"other.mkv", "x"}}).front());
    const RunResult r = RunUnrar({"lt", archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Film.mkv 600\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, Listing, ::testing::Values(RarFormat::kRar4, RarFormat::kRar5),
                         [](const auto& info) { return FormatName(info.param); });

}  // namespace
}  // namespace korvane::test
