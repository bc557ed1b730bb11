// How unrar fails: damaged archives, missing members, unsafe names, inputs it cannot open, wrong
// command lines, a folder or disk it cannot write to, a signal on the way. Each failure must give
// a non-zero exit status, a message on stderr, and no file that could pass for the member.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/spawn.h"
#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

// Runs unrar under conditions that should make it fail and checks the exit status against these
// constants, the text on stderr and what is left on disk. The damage suite is driven by a table,
// one DamageCase per format and kind of damage. The tests after it cover compressed members,
// missing and unsafe names, unopenable inputs, the command line and the destination. They run the
// tool to its end, except the last, which starts it in the background so that a signal can hit it
// half-way.
constexpr int kDamagedArchive = 2;
constexpr int kChecksumError = 3;
constexpr int kWriteError = 5;
constexpr int kOpenError = 6;
constexpr int kUsageError = 7;
constexpr int kCreateError = 9;
constexpr int kNoSuchMember = 10;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- Damaged archives ----------------------------------------------------------------------

enum class Damage {
    kDataByte,         // a byte of the member's data changed: its checksum fails
    kLateDataByte,     // the same in the last volume of a set: the whole-member checksum fails
    kHeaderByte,       // a byte of the member's name changed: the header checksum fails
    kLateHeaderByte,   // the same in the header of the member's part in the second volume
    kTruncatedData,    // the archive ends inside the member's data
    kTruncatedHeader,  // the archive ends inside the member's header
    kMissingVolume,    // the last volume of a set is gone
};

struct DamageCase {
    RarFormat format;
    Damage damage;
    int status;         // exit status of the extraction
    // Only `true` is asserted: the listing must then exit with kDamagedArchive and print nothing
    // on stdout. With `false` the test makes no claim about it.
    bool listingFails;  // whether "lt" notices it too (it reads headers only)
    const char* label;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.label;
}

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

// Builds a sound archive, breaks it in memory, writes it out, then extracts and lists it. The name
// and data positions are found before the damage, since the change may remove the very bytes they
// are searched by.
TEST_P(DamagedArchive, FailsAndLeavesNoFile) {
    const DamageCase& c = GetParam();
    TempDir dir;
    const std::string film = PatternData(6000, 51);
    // These three damages need a later volume. 6000 bytes at 2500 a volume make three: 2500, 2500
    // and 1000.
    const bool set = c.damage == Damage::kLateDataByte || c.damage == Damage::kMissingVolume ||
                     c.damage == Damage::kLateHeaderByte;
    Volumes volumes = StoredRar(c.format, {{"Film.mkv", film}}, set ? 2500 : 0);
    ASSERT_EQ(volumes.size(), set ? 3u : 1u);
    // This reference stays valid through the pop_back below, which removes only the last of three
    // volumes.
    std::string& first = volumes.front();
    const size_t name = first.find("Film.mkv");
    const size_t data = first.find(film.substr(0, 64));
    ASSERT_NE(name, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    switch (c.damage) {
        case Damage::kDataByte:
            first[data + 3000] ^= 0x01;
            break;
        case Damage::kLateDataByte:
            // The last volume holds the film's final 1000 bytes, so 100 back from the end lands in
            // data as long as the records after it are shorter than that.
            volumes.back()[volumes.back().size() - 100] ^= 0x01;
            break;
        case Damage::kHeaderByte:
            // The name keeps its length, so the header still parses and only its checksum can
            // tell.
            first[name] = 'G';
            break;
        case Damage::kLateHeaderByte:
            // A split member's header, name included, is repeated in the second volume, so there
            // is a copy to damage while the first volume stays intact.
            volumes[1][volumes[1].find("Film.mkv")] = 'G';
            break;
        case Damage::kTruncatedData:
            first.resize(data + 3000);
            break;
        case Damage::kTruncatedHeader:
            // Cuts after "Fi", so the header announces more bytes than the file has.
            first.resize(name + 2);
            break;
        case Damage::kMissingVolume:
            volumes.pop_back();
            break;
    }
    // Sized after the damage: with the last volume dropped, only two paths are made and the third
    // file never exists.
    const std::vector<std::string> paths = PartPaths(dir, "film", volumes.size());
    const std::string archive = WriteVolumes(volumes, paths);
    std::filesystem::create_directory(dir.file("out"));

    const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.file("out")});
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "damaged")) << r.err;
    EXPECT_TRUE(FolderEntries(dir.file("out")).empty());

    const RunResult listing = RunUnrar({"lt", archive});
    if (c.listingFails) {
        EXPECT_EQ(listing.exitCode, kDamagedArchive);
        EXPECT_TRUE(Contains(listing.err, "damaged")) << listing.err;
        EXPECT_EQ(listing.out, "");
    }
}

// Seven damages in both formats, fourteen cases. Changed data gives kChecksumError, as it shows
// only in a checksum over the data; broken headers and missing bytes give kDamagedArchive. The
// listing must fail for the two damages that hit the header in the first volume.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedArchive,
    ::testing::Values(
        DamageCase{RarFormat::kRar4, Damage::kDataByte, kChecksumError, false, "Rar4DataByte"},
        DamageCase{RarFormat::kRar5, Damage::kDataByte, kChecksumError, false, "Rar5DataByte"},
        DamageCase{RarFormat::kRar4, Damage::kLateDataByte, kChecksumError, false,
                   "Rar4LateDataByte"},
        DamageCase{RarFormat::kRar5, Damage::kLateDataByte, kChecksumError, false,
                   "Rar5LateDataByte"},
        DamageCase{RarFormat::kRar4, Damage::kHeaderByte, kDamagedArchive, true, "Rar4HeaderByte"},
        DamageCase{RarFormat::kRar5, Damage::kHeaderByte, kDamagedArchive, true, "Rar5HeaderByte"},
        DamageCase{RarFormat::kRar4, Damage::kLateHeaderByte, kDamagedArchive, false,
                   "Rar4LateHeaderByte"},
        DamageCase{RarFormat::kRar5, Damage::kLateHeaderByte, kDamagedArchive, false,
                   "Rar5LateHeaderByte"},
        DamageCase{RarFormat::kRar4, Damage::kTruncatedData, kDamagedArchive, false,
                   "Rar4TruncatedData"},
        DamageCase{RarFormat::kRar5, Damage::kTruncatedData, kDamagedArchive, false,
                   "Rar5TruncatedData"},
        DamageCase{RarFormat::kRar4, Damage::kTruncatedHeader, kDamagedArchive, true,
                   "Rar4TruncatedHeader"},
        DamageCase{RarFormat::kRar5, Damage::kTruncatedHeader, kDamagedArchive, true,
                   "Rar5TruncatedHeader"},
        DamageCase{RarFormat::kRar4, Damage::kMissingVolume, kDamagedArchive, false,
                   "Rar4MissingVolume"},
        DamageCase{RarFormat::kRar5, Damage::kMissingVolume, kDamagedArchive, false,
                   "Rar5MissingVolume"}),
    [](const auto& info) { return std::string(info.param.label); });

// Stored members are read straight from the volumes; a member whose headers name a compression
// method must go to libarchive instead, which cannot unpack these bytes. They are stored with a
// matching checksum all the same, so a reader that copied them as they are would succeed.
TEST(CompressedMember, IsNeverCopiedAsStored) {
    struct Case {
        RarFormat format;
        size_t volumeData;
    };
    // With 2500 the 6000-byte film is split, so the check covers a member in several parts too.
    const Case cases[] = {{RarFormat::kRar4, 0},
                          {RarFormat::kRar5, 0},
                          {RarFormat::kRar4, 2500},
                          {RarFormat::kRar5, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FormatName(c.format)) + " volume data " +
                     std::to_string(c.volumeData));
        TempDir dir;
        const std::string plain = PatternData(3000, 7);
        FixtureMember odd{"Film.mkv", PatternData(6000, 61)};
        odd.compressed = true;
        const Volumes volumes = StoredRar(c.format, {odd, {"Plain.mkv", plain}}, c.volumeData);
        const std::vector<std::string> paths = PartPaths(dir, "film", volumes.size());
        const std::string archive = WriteVolumes(volumes, paths);
        std::filesystem::create_directory(dir.file("out"));

        const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.file("out")});
        EXPECT_NE(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Contains(r.err, "unrar: ")) << r.err;
        EXPECT_TRUE(FolderEntries(dir.file("out")).empty());

        // A stored member after it still comes out whole.
        const RunResult next = RunUnrar({"e", "-dh", archive, "Plain.mkv", dir.file("out")});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_TRUE(ReadFile(dir.file("out/Plain.mkv")) == plain);
    }
}

// ---- Members that are not there, or must not be written ------------------------------------

TEST(MissingMember, IsReportedByNameAndNothingIsWritten) {
    TempDir dir;
    const std::string archive =
        WriteVolumes(StoredRar4({{"Sub", "", true}, {"Sub/Film.mkv", PatternData(100, 61)}}),
                     {dir.file("film.rar")});
    std::filesystem::create_directory(dir.file("out"));
    // A folder is found by its name, yet shares its status with an absent member; only the message
    // tells the two apart.
    const struct {
        const char* asked;
        const char* message;
    } cases[] = {
        {"Film.mkv", "no file Film.mkv in"},          // the path is part of the name
        {"sub/film.mkv", "no file sub/film.mkv in"},  // so is the case
        {"Other.mkv", "no file Other.mkv in"},
        {"Sub", "is not a file"},  // a folder
    };
    for (const auto& c : cases) {
        const RunResult r = RunUnrar({"e", "-dh", archive, c.asked, dir.file("out")});
        EXPECT_EQ(r.exitCode, kNoSuchMember) << c.asked;
        EXPECT_TRUE(Contains(r.err, c.message)) << c.asked << ": " << r.err;
        EXPECT_TRUE(FolderEntries(dir.file("out")).empty()) << c.asked;
    }
}

TEST(UnsafeMemberName, ParentStepsAreRefusedAndRootedPathsStayInTheFolder) {
    TempDir dir;
    const std::string data = PatternData(100, 71);
    for (RarFormat format : {RarFormat::kRar4, RarFormat::kRar5}) {
        // The output folder sits one level down so that a member climbing out of "in/out" would
        // land in "in", still inside the temporary directory, where the checks below can see it.
        std::filesystem::create_directories(dir.file("in/out"));
        const std::string archive = WriteVolumes(StoredRar(format, {{"../escape.mkv", data},
                                                                    {"a/../../escape.mkv", data},
                                                                    {"/tmp/rooted.mkv", data}}),
                                                 {dir.file("in/x.rar")});
        for (const char* name : {"../escape.mkv", "a/../../escape.mkv"}) {
            const RunResult r = RunUnrar({"e", "-dh", archive, name, dir.file("in/out")});
            EXPECT_EQ(r.exitCode, kCreateError) << name;
            EXPECT_TRUE(Contains(r.err, "refusing")) << r.err;
        }
        // The refused names must not be reduced to their last element either: that would leave an
        // escape.mkv here.
        EXPECT_TRUE(FolderEntries(dir.file("in/out")).empty());
        EXPECT_EQ(FolderEntries(dir.file("in")), (std::vector<std::string>{"out", "x.rar"}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("escape.mkv")));

        // For a rooted name only the last element is used, so the file lands in the given folder
        // and not in /tmp.
        const RunResult r = RunUnrar({"e", "-dh", archive, "/tmp/rooted.mkv", dir.file("in/out")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(ReadFile(dir.file("in/out/rooted.mkv")) == data);
        // Clears the folder for the second format; the rooted.mkv just written would otherwise
        // break the empty-folder check.
        std::filesystem::remove_all(dir.file("in"));
    }
}

// ---- Inputs, command lines, destinations ---------------------------------------------------

TEST(UnopenableArchive, ListingAndExtractionSayWhichFile) {
    TempDir dir;
    WriteFile(dir.file("random.rar"), PatternData(5000, 81));
    WriteFile(dir.file("empty.rar"), "");
    std::filesystem::create_directory(dir.file("folder.rar"));
    // These share one status whatever the reason, so the path in the message is what tells the
    // user which file was meant.
    for (const char* name : {"missing.rar", "random.rar", "empty.rar", "folder.rar"}) {
        const std::string archive = dir.file(name);
        const RunResult listing = RunUnrar({"lt", archive});
        EXPECT_EQ(listing.exitCode, kOpenError) << name;
        EXPECT_TRUE(Contains(listing.err, archive)) << listing.err;
        const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.path()});
        EXPECT_EQ(r.exitCode, kOpenError) << name;
        EXPECT_TRUE(Contains(r.err, archive)) << r.err;
    }
}

TEST(CommandLine, WrongArgumentsShowTheUsage) {
    // In order: no command, an unknown one, lt without an archive, lt with an argument too many, e
    // without a folder, e with too much, an unknown switch and an empty member name. The test
    // creates no a.rar, so kUsageError instead of kOpenError also shows that the arguments are
    // checked before the archive is opened.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"x", "a.rar"},
        {"lt"},
        {"lt", "a.rar", "b"},
        {"e", "a.rar", "m"},
        {"e", "a.rar", "m", "d", "more"},
        {"e", "-y", "a.rar", "m", "d"},
        {"e", "a.rar", "", "d"},
    };
    for (const auto& args : cases) {
        const RunResult r = RunUnrar(args);
        EXPECT_EQ(r.exitCode, kUsageError) << ::testing::PrintToString(args);
        EXPECT_TRUE(Contains(r.err, "Usage: unrar")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, HelpDescribesBothCommands) {
    // Help that was asked for is a success and goes to stdout, while the usage after a mistake
    // goes to stderr and leaves stdout empty.
    const RunResult r = RunUnrar({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "unrar lt [-dh] ARCHIVE")) << r.out;
    EXPECT_TRUE(Contains(r.out, "unrar e [-dh] ARCHIVE MEMBER DESTFOLDER")) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, DoubleDashAllowsAnArchiveNamedLikeASwitch) {
    TempDir dir;
    WriteVolumes(StoredRar4({{"Film.mkv", "abc"}}), {dir.file("-film.rar")});
    // env -C changes into the folder first, so that the archive can be named by the bare
    // "-film.rar"; a full path would begin with a slash and never look like a switch.
    const RunResult r =
        test::Run({"/usr/bin/env", "-C", dir.path(), ToolPath("unrar"), "lt", "--", "-film.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Film.mkv 3\n");
}

TEST(Destination, AFolderThatCannotBeUsedFailsBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string archive =
        WriteVolumes(StoredRar4({{"Film.mkv", PatternData(100, 91)}}), {dir.file("film.rar")});
    WriteFile(dir.file("plain"), "");
    for (const char* folder : {"missing", "plain"}) {
        const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.file(folder)});
        EXPECT_EQ(r.exitCode, kCreateError) << folder;
        EXPECT_TRUE(Contains(r.err, dir.file(folder))) << r.err;
    }
    // Looks at the parent as well: unrar must not create "missing" or drop the member beside it.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"film.rar", "plain"}));
}

TEST(Destination, NeverReplacesAVolumeOfTheArchiveItself) {
    // A member named like a volume, extracted into the volumes' folder: the archive stays.
    TempDir dir;
    // 300 bytes at 200 a volume give parts of 200 and 100, so writing the output would destroy the
    // volume that still holds the last 100 bytes.
    const Volumes volumes = StoredRar4({{"film.part2.rar", PatternData(300, 94)}}, 200);
    ASSERT_EQ(volumes.size(), 2u);
    const std::string archive =
        WriteVolumes(volumes, {dir.file("film.part1.rar"), dir.file("film.part2.rar")});
    const RunResult r = RunUnrar({"e", "-dh", archive, "film.part2.rar", dir.path()});
    EXPECT_EQ(r.exitCode, kCreateError) << r.err;
    EXPECT_TRUE(Contains(r.err, "over the archive volume")) << r.err;
    EXPECT_EQ(ReadFile(dir.file("film.part1.rar")), volumes[0]);
    EXPECT_EQ(ReadFile(dir.file("film.part2.rar")), volumes[1]);
}

TEST(Destination, WriteFailureRemovesThePartialFile) {
    // A file-size limit stands in for a full disk: the write fails part-way the same way.
    TempDir dir;
    const std::string archive =
        WriteVolumes(StoredRar4({{"Film.mkv", PatternData(200000, 92)}}), {dir.file("film.rar")});
    std::filesystem::create_directory(dir.file("out"));
    // prlimit restricts only the command it starts, so the test itself can write an archive of
    // over 200000 bytes. Crossing the limit raises SIGXFSZ, which ends a process by default; the
    // tool has to survive it and see the failed write to exit with kWriteError.
    const RunResult r = test::Run({"/usr/bin/prlimit", "--fsize=65536", ToolPath("unrar"), "e",
                                   "-dh", archive, "Film.mkv", dir.file("out")});
    EXPECT_EQ(r.exitCode, kWriteError) << r.err;
    EXPECT_TRUE(Contains(r.err, "cannot write " + dir.file("out/Film.mkv"))) << r.err;
    EXPECT_TRUE(FolderEntries(dir.file("out")).empty());
}

TEST(Destination, SignalDuringExtractionRemovesThePartialFile) {
    // The archive comes through a pipe, so the test decides how far the extraction gets: it
    // stops feeding half-way, waits for the file to grow, then ends the tool.
    TempDir dir;
    const std::string film = PatternData(4 << 20, 93);
    const std::string archive = StoredRar4({{"Film.mkv", film}}).front();
    ASSERT_EQ(::mkfifo(dir.file("film.rar").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("out"));
    // Started before the pipe is opened, since opening a FIFO for writing blocks until a reader
    // has it open.
    const pid_t pid = SpawnProcess(
        {ToolPath("unrar"), "e", "-dh", dir.file("film.rar"), "Film.mkv", dir.file("out")}, {});
    ASSERT_GT(pid, 0);
    const int fd = ::open(dir.file("film.rar").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const size_t half = archive.size() / 2;
    // A pipe normally holds far less than the 2 MiB sent here, so writes wait for the tool to
    // drain it and may take only part of the buffer; the loop goes on from `done`.
    for (size_t done = 0; done < half;) {
        const ssize_t put = ::write(fd, archive.data() + done, half - done);
        ASSERT_GT(put, 0);
        done += size_t(put);
    }
    const std::string partial = dir.file("out/Film.mkv");
    // Waits about 5 seconds, 200 times 25 ms, for a quarter of the film, 1 MiB. Half was fed,
    // which leaves room for what the tool still holds in buffers. The existence test comes first
    // because file_size throws for a missing file.
    for (int i = 0; i < 200 && (!std::filesystem::exists(partial) ||
                                std::filesystem::file_size(partial) < film.size() / 4);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(std::filesystem::exists(partial)) << "the file grows under its final name";
    ::kill(pid, SIGTERM);
    // The pipe is closed only after the wait: an earlier close would look like the end of the
    // archive, and the tool might fail on truncated data instead of ending by the signal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    // The tool must die by SIGTERM, not exit with a status of its own, so that its parent sees the
    // real cause. WTERMSIG has a meaning only when WIFSIGNALED is true.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(FolderEntries(dir.file("out")).empty());
}

}  // namespace
}  // namespace korvane::test
