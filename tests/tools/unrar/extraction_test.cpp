// "unrar e -dh ARCHIVE MEMBER FOLDER": the member comes out byte for byte, without its path, from
// single archives and from volume sets in every naming scheme, in RAR 4 and RAR 5.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "file_snapshot.h"
#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

// Builds small RAR archives, runs unrar on them and checks the exit status and the files left in
// the destination. The parameterised suite crosses both formats with these namings: AllCases
// supplies the cases, VolumeName turns each volume's index into a file name, and one test body
// extracts two members. The later tests vary what already stands at the target path, or the
// member's own name. Every test works in its own TempDir, so none depends on another's files.
enum class Naming { kSingle, kPart1, kPart01, kPart001, kRarR00 };

// One row of the suite. `label` is both the test's name suffix and what a failure prints, so it
// must be unique and hold only letters, digits or underscores.
struct ExtractionCase {
    RarFormat format;
    Naming naming;
    const char* label;
};

// `index` counts from 0 while part numbers count from 1, so index 9 gives "film.part10.rar" under
// kPart1 and "film.part010.rar" under kPart001. The old style starts its numbers at the second
// volume: index 1 gives "film.r00" and index 10 "film.r09".
std::string VolumeName(Naming naming, size_t index) {
    const std::string number = std::to_string(index + 1);
    switch (naming) {
        case Naming::kSingle:
            return "film.rar";
        case Naming::kPart1:
            return "film.part" + number + ".rar";
        case Naming::kPart01:
            // The min keeps the subtraction from wrapping when the number is wider than the
            // padding: index 99 gives "100", and 2 - 3 in size_t would ask for a huge string.
            return "film.part" + std::string(2 - std::min<size_t>(2, number.size()), '0') + number +
                   ".rar";
        case Naming::kPart001:
            return "film.part" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number +
                   ".rar";
        case Naming::kRarR00:
            return index == 0 ? "film.rar"
                              : "film.r" + std::string(index - 1 < 10 ? "0" : "") +
                                    std::to_string(index - 1);
    }
    return {};
}

void PrintTo(const ExtractionCase& c, std::ostream* os) {
    *os << c.label;
}

class Extraction : public ::testing::TestWithParam<ExtractionCase> {};

TEST_P(Extraction, MembersComeOutByteExactWithoutTheirPath) {
    const ExtractionCase& c = GetParam();
    TempDir dir;
    const std::string film = PatternData(10000, 11);
    const std::string notes = PatternData(700, 12);
    // 1000 data bytes a volume: the film fills ten volumes exactly and the notes start the
    // eleventh, so part numbers pass from one digit to two, and the notes are a member that
    // begins in a volume of its own (where libarchive's RAR 4 reader alone would stop).
    const Volumes volumes = StoredRar(
        c.format, {{"Sub Dir", "", true}, {"Sub Dir/The Film.mkv", film}, {"notes.txt", notes}},
        c.naming == Naming::kSingle ? 0 : 1000);
    // Ten volumes of 1000 bytes for the film plus one for the 700 bytes of notes. Another split
    // would leave the step to two digits untested, so the test stops here.
    ASSERT_EQ(volumes.size(), c.naming == Naming::kSingle ? 1u : 11u);
    std::vector<std::string> paths;
    for (size_t i = 0; i < volumes.size(); ++i) {
        paths.push_back(dir.file(VolumeName(c.naming, i)));
    }
    const std::string archive = WriteVolumes(volumes, paths);
    std::filesystem::create_directory(dir.file("out"));

    RunResult r = RunUnrar({"e", "-dh", archive, "Sub Dir/The Film.mkv", dir.file("out")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Listing the whole folder also catches a "Sub Dir" created on the way or a temporary file
    // left behind.
    EXPECT_EQ(FolderEntries(dir.file("out")), std::vector<std::string>{"The Film.mkv"});
    EXPECT_TRUE(ReadFile(dir.file("out/The Film.mkv")) == film);

    // The member after the split one: reaching it means skipping across all volumes.
    r = RunUnrar({"e", "-dh", archive, "notes.txt", dir.file("out")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir.file("out/notes.txt")) == notes);
}

std::vector<ExtractionCase> AllCases() {
    std::vector<ExtractionCase> cases;
    for (RarFormat format : {RarFormat::kRar4, RarFormat::kRar5}) {
        const bool rar4 = format == RarFormat::kRar4;
        cases.push_back({format, Naming::kSingle, rar4 ? "Rar4Single" : "Rar5Single"});
        cases.push_back({format, Naming::kPart1, rar4 ? "Rar4Part1" : "Rar5Part1"});
        cases.push_back({format, Naming::kPart01, rar4 ? "Rar4Part01" : "Rar5Part01"});
        cases.push_back({format, Naming::kPart001, rar4 ? "Rar4Part001" : "Rar5Part001"});
        cases.push_back({format, Naming::kRarR00, rar4 ? "Rar4RarR00" : "Rar5RarR00"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(VolumeSets, Extraction, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ExtractionTarget, ReplacesAStaleFileAndNeitherFollowsNorReplacesALink) {
    TempDir dir;
    const std::string film = PatternData(5000, 21);
    const std::string archive =
        WriteVolumes(StoredRar4({{"a/Film.mkv", film}}), {dir.file("x.rar")});
    std::filesystem::create_directory(dir.file("out"));
    WriteFile(dir.file("outside.mkv"), "keep me");

    // A stale file of the name, then a link planted to send the data elsewhere.
    WriteFile(dir.file("out/Film.mkv"), "stale");
    RunResult r = RunUnrar({"e", "-dh", archive, "a/Film.mkv", dir.file("out")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir.file("out/Film.mkv")) == film);

    std::filesystem::remove(dir.file("out/Film.mkv"));
    std::filesystem::create_symlink(dir.file("outside.mkv"), dir.file("out/Film.mkv"));
    r = RunUnrar({"e", "-dh", archive, "a/Film.mkv", dir.file("out")});
    EXPECT_EQ(r.exitCode, 9) << r.err;
    // Two checks for two mistakes: following the link would keep it but change outside.mkv, and
    // replacing the link would spare outside.mkv but lose the link.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/Film.mkv")));
    EXPECT_EQ(ReadFile(dir.file("outside.mkv")), "keep me");
}

TEST(ExtractionTarget, WhatHasTheNameIsReplacedOnlyWhenARegularFileAndTheMemberIsWhole) {
    const std::string film = PatternData(6000, 23);
    const std::string good = StoredRar4({{"Film.mkv", film}}).front();
    std::string damaged = good;
    // One flipped bit half-way into the 6000 data bytes. The headers stay intact, so the fault
    // shows only once the data has been read.
    damaged[damaged.find(film.substr(0, 64)) + 3000] ^= 0x01;  // its checksum fails
    // Opening a FIFO for writing normally blocks until there is a reader, so a tool that opened
    // the target before looking at its kind could hang here.
    const auto fifo = [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; };
    const auto device = [](const std::string& p) {
        return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    };
    const auto folder = [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; };
    // Resolved from the link's own folder, so it points at the mine.txt written beside "out"
    // below.
    const auto link = [](const std::string& p) { return ::symlink("../mine.txt", p.c_str()) == 0; };
    const auto file = [](const std::string& p) {
        WriteFile(p, "the user's film");
        return true;
    };
    // `status` shows which check counts first: a damaged archive gives 3 over a regular file but 9
    // over a FIFO or device, so the kind of target is decided before the checksum.
    const struct {
        const char* label;
        std::function<bool(const std::string&)> make;
        bool damagedArchive;
        int status;
        bool replaced;
    } cases[] = {
        {"regular file, good archive", file, false, 0, true},
        {"regular file, damaged archive", file, true, 3, false},
        {"FIFO, good archive", fifo, false, 9, false},
        {"FIFO, damaged archive", fifo, true, 9, false},
        {"device, good archive", device, false, 9, false},
        {"device, damaged archive", device, true, 9, false},
        {"folder, good archive", folder, false, 9, false},
        {"link, good archive", link, false, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteFile(dir.file("mine.txt"), "the user's notes");
        std::filesystem::create_directory(dir.file("out"));
        if (!c.make(dir.file("out/Film.mkv"))) {
            continue;  // a device node needs privileges the test may not have
        }
        const std::string archive =
            WriteVolumes({c.damagedArchive ? damaged : good}, {dir.file("x.rar")});
        // Taken after the archive is written, so that the diff holds only what unrar did, and over
        // the whole directory, so that mine.txt and the archive are watched too.
        const FileSnapshot before = Snapshot(dir.path());
        const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.file("out")});
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        const SnapshotDiff diff = Compare(before, Snapshot(dir.path()));
        EXPECT_TRUE(diff.gone.empty());
        EXPECT_TRUE(diff.added.empty()) << testing::PrintToString(diff.added);
        EXPECT_EQ(diff.changed,
                  c.replaced ? std::set<std::string>{"out/Film.mkv"} : std::set<std::string>{});
        if (c.replaced) {
            EXPECT_TRUE(ReadFile(dir.file("out/Film.mkv")) == film);
        }
    }
}

TEST(ExtractionTarget, ListedNameIsTheNameToAskFor) {
    // Whatever the listing shows, asked back, extracts the member into the file the converter
    // then looks for: the last element of the listed name.
    TempDir dir;
    const std::string data = PatternData(300, 31);
    const std::string archive =
        WriteVolumes(StoredRar5({{" Odd\nName/ Film\t1.mkv ", data}}), {dir.file("x.rar")});
    const RunResult listing = RunUnrar({"lt", archive});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const ConverterReading reading = ReadAsConverter(listing.out);
    // The outer spaces are gone and the newline and tab have become '?', but the space after the
    // slash is inside the name and stays.
    ASSERT_EQ(reading.name, "Odd?Name/ Film?1.mkv");
    ASSERT_EQ(reading.size, 300);

    // The name asked for differs from the stored one, so the lookup has to match members by their
    // listed form.
    const RunResult r = RunUnrar({"e", "-dh", archive, reading.name, dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir.file(" Film?1.mkv")) == data);
}

}  // namespace
}  // namespace korvane::test
