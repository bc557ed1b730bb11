// The bulk of a large transport stream is checked on threads, in units put together in file
// order; a file the muxer is still writing is checked as it grows, in whatever pieces it has
// got. A film broken where units or pieces meet must be checked as it is read in one pass: the
// same breaches, counts and wording, the same packets and video PES starts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/check/output_check.h"
#include "converter/check/output_follow.h"
#include "converter/check/parallel_scan.h"
#include "converter/check/ts_check.h"
#include "test_support.h"

namespace korvane {
namespace {

std::string Reasons(const CheckReport& report) {
    std::string text;
    for (const Breach& breach : report.breaches) {
        text += (breach.refused ? "refused: " : "warning: ") + breach.reason + "\n";
    }
    return text;
}

int Pid(const std::string& bytes, size_t at) {
    return (uint8_t(bytes[at + 1]) & 0x1F) << 8 | uint8_t(bytes[at + 2]);
}

// The first packet (counted from 0) at or after from of the given PID, which carries payload.
size_t PacketOf(const std::string& bytes, int psize, size_t from, int pid) {
    const size_t shift = psize == 192 ? 4 : 0;
    for (size_t i = from; (i + 1) * psize <= bytes.size(); ++i) {
        const size_t at = i * psize + shift;
        if (Pid(bytes, at) == pid && (uint8_t(bytes[at + 3]) & 0x10)) {
            return i;
        }
    }
    ADD_FAILURE() << "no packet of PID " << pid << " after " << from;
    return 0;
}

// A quantiser matrix of ffmpeg's -intra_matrix/-inter_matrix: 64 times value.
std::string Matrix(int value) {
    std::string text = std::to_string(value);
    for (int i = 1; i < 64; ++i) {
        text += "," + std::to_string(value);
    }
    return text;
}

// The report of bytes checked while they are written to path in pieces of odd sizes, the
// reader sometimes waiting for the writer, sometimes behind it; the file is made only once
// the check has begun.
std::optional<CheckReport> CheckedWhileWritten(const std::string& path, const std::string& bytes,
                                               const TsCheckOptions& options) {
    OutputFollow follow(path, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    static constexpr size_t kPieces[] = {1, 199, 3 * 188 + 5, 65536, 7, 300001, 188, 192 * 40};
    for (size_t at = 0, n = 0; at < bytes.size(); ++n) {
        const size_t piece = std::min(kPieces[n % std::size(kPieces)], bytes.size() - at);
        EXPECT_EQ(::write(fd, bytes.data() + at, piece), ssize_t(piece));
        at += piece;
        if (n % 3 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    ::close(fd);
    std::optional<FollowedCheck> followed = follow.finish();
    if (!followed) {
        return std::nullopt;
    }
    EXPECT_TRUE(followed->describes(path, options)) << path;
    return followed->report;
}

struct Case {
    const char* name;
    bool m2ts;                     // 192-byte packets with arrival time stamps
    std::vector<std::string> mux;  // more options of ffmpeg's muxer
    // Breaks the file's bytes (psize bytes a packet); empty for a good film.
    std::function<void(std::string&, int psize)> breakit;
    const char* reason;     // what the check must say, "" for "plays"
    bool treeclip = false;  // checked as an AVCHD clip, its pictures read
};

// The first 192 KiB are read in one pass before the threads start; faults go past them.
constexpr size_t kUnitPackets = 1000;

TEST(ThreadedScan, SaysWhatOnePassSays) {
    constexpr int kAudioPid = 0x101;  // ffmpeg's second stream
    const std::vector<Case> cases = {
        {"good.ts", false, {}, {}, ""},
        {"good.m2ts", true, {}, {}, ""},
        // In its M2TS mode ffmpeg writes the PIDs of AVCHD clips.
        {"clip.m2ts", true, {}, {}, "", true},
        // MPEG-2 with its own quantiser matrices in every sequence header: an I picture's
        // header comes in the PES packet's second TS packet, read by the unit after.
        {"mpeg2clip.m2ts",
         true,
         {"-c:v", "mpeg2video", "-q:v", "2", "-intra_matrix", Matrix(17), "-inter_matrix",
          Matrix(18)},
         {},
         "",
         true},
        // Three audio packets dropped.
        {"dropped.ts",
         false,
         {},
         [](std::string& bytes, int psize) {
             for (const size_t near :
                  {4 * kUnitPackets, 3 * kUnitPackets - 1, 2 * kUnitPackets + 50}) {
                 const size_t at = PacketOf(bytes, psize, near, kAudioPid);
                 bytes.erase(at * psize, psize);
             }
         },
         "3 continuity counter errors on PID 0x0101"},
        // An audio packet repeated: one duplicate is allowed.
        {"duplicate.ts",
         false,
         {},
         [](std::string& bytes, int psize) {
             const size_t at = PacketOf(bytes, psize, 3 * kUnitPackets, kAudioPid);
             bytes.insert(at * psize, bytes.substr(at * psize, psize));
         },
         ""},
        {"sparse-pcr.ts", false, {"-pcr_period", "300"}, {}, "gaps over 100 ms"},
        // An arrival time stamp set back to 0.
        {"backwards.m2ts",
         true,
         {},
         [](std::string& bytes, int psize) {
             const size_t at = 3 * kUnitPackets * psize;
             bytes[at] = char(uint8_t(bytes[at]) & 0xC0);
             bytes.replace(at + 1, 3, std::string(3, '\0'));
         },
         "1 arrival time stamps going backwards"},
        // A sync byte lost.
        {"nosync.ts",
         false,
         {},
         [](std::string& bytes, int psize) { bytes[4 * kUnitPackets * psize] = 0x48; },
         "packet sync lost at byte 752000 (packet 4000)"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::vector<std::string> args = {
            "-f",       "lavfi",   "-i",      "testsrc2=size=640x480:rate=25:duration=4",
            "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000:duration=4",
            "-c:v",     "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", "-g",      "12",
            "-qp",      "10",      "-c:a",    "ac3",
            "-b:a",     "192k",    "-f",      "mpegts"};
        if (c.m2ts) {
            args.insert(args.end(), {"-mpegts_m2ts_mode", "1"});
        }
        args.insert(args.end(), c.mux.begin(), c.mux.end());
        args.push_back(path);
        ASSERT_TRUE(test::Ffmpeg(args)) << c.name;
        const int psize = c.m2ts ? 192 : 188;
        std::string bytes = test::ReadFile(path);
        if (c.m2ts) {
            // ffmpeg stamps each packet with its own stream's time, so that the stamps of
            // audio and video packets cross: stamp them rising, 1 ms apart, as a muxer should.
            for (size_t i = 0; (i + 1) * psize <= bytes.size(); ++i) {
                const uint32_t ats = uint32_t(i * 27000) & 0x3FFFFFFF;
                bytes[i * psize] = char((uint8_t(bytes[i * psize]) & 0xC0) | ats >> 24);
                bytes[i * psize + 1] = char(ats >> 16);
                bytes[i * psize + 2] = char(ats >> 8);
                bytes[i * psize + 3] = char(ats);
            }
        }
        if (c.breakit) {
            c.breakit(bytes, psize);
        }
        test::WriteFile(path, bytes);
        const uint64_t size = std::filesystem::file_size(path);
        ASSERT_GT(size, 5 * kUnitPackets * psize) << c.name << ": too small for its faults";

        TsCheckOptions onepass;
        onepass.treeclip = c.treeclip;
        onepass.unit = size;  // the file is less than two units: read in one pass
        CheckReport expected;
        const TsFacts facts = CheckTransportStream(path, onepass, expected);
        if (c.treeclip) {
            // A key picture every 12 of 100, each on a PES start.
            EXPECT_EQ(facts.videokeys.size(), 9u) << c.name;
            EXPECT_LT(facts.videokeys.size(), facts.videostarts.size()) << c.name;
        }
        if (*c.reason == '\0') {
            EXPECT_TRUE(expected.plays()) << c.name << "\n" << Reasons(expected);
        } else {
            EXPECT_NE(Reasons(expected).find(c.reason), std::string::npos)
                << c.name << " should give \"" << c.reason << "\"; it gave:\n"
                << Reasons(expected);
        }
        // Units of one packet: every fault sits where two units meet.
        for (const size_t packets : {size_t(1), size_t(37), size_t(500)}) {
            TsCheckOptions threaded = onepass;
            threaded.unit = packets * psize;
            CheckReport report;
            const TsFacts got = CheckTransportStream(path, threaded, report);
            EXPECT_EQ(Reasons(report), Reasons(expected)) << c.name << " in units of " << packets;
            EXPECT_EQ(got.packets, facts.packets) << c.name << " in units of " << packets;
            EXPECT_EQ(got.videostarts, facts.videostarts) << c.name << " in units of " << packets;
            EXPECT_EQ(got.videokeys, facts.videokeys) << c.name << " in units of " << packets;
        }
        const std::optional<CheckReport> followed =
            CheckedWhileWritten(dir.file(std::string("written-") + c.name), bytes, onepass);
        ASSERT_TRUE(followed) << c.name;
        EXPECT_EQ(Reasons(*followed), Reasons(expected)) << c.name << " checked while written";
    }
}

// A file that ends before the size the threads were given (cut while it was checked): they
// stop at its last whole packet and say so, with what they scanned up to there kept.
TEST(ThreadedScan, StopsWhereTheFileEnds) {
    test::TempDir dir;
    const std::string path = dir.file("cut.ts");
    ASSERT_TRUE(
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v",
                      "libx264", "-preset", "ultrafast", "-qp", "10", "-f", "mpegts", path}));
    std::string bytes = test::ReadFile(path);
    bytes.resize(bytes.size() / 188 * 188 - 100);  // the last packet cut short
    test::WriteFile(path, bytes);
    const uint64_t whole = bytes.size() / 188 * 188;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    PacketScan onepass;
    onepass.pcrpid = onepass.videopid = 0x100;  // ffmpeg's first stream
    const ParallelScanEnd all = ScanInParallel(fd, 0, whole, 188, whole, 1 << 20, 1, onepass);
    EXPECT_FALSE(all.cut);
    EXPECT_EQ(all.offset, whole);
    ASSERT_GT(onepass.videoStarts().size(), 10u);
    for (const int threads : {0, 1, 2, 3}) {
        PacketScan scan;
        scan.pcrpid = scan.videopid = 0x100;
        const ParallelScanEnd end =
            ScanInParallel(fd, 0, whole + 40 * 188, 188, 7 * 188, 3 * 188, threads, scan);
        EXPECT_TRUE(end.cut) << threads << " threads";
        EXPECT_FALSE(end.synclost) << threads << " threads";
        EXPECT_EQ(end.offset, whole) << threads << " threads";
        EXPECT_EQ(scan.videoStarts(), onepass.videoStarts()) << threads << " threads";
        EXPECT_EQ(scan.pcrs(), onepass.pcrs()) << threads << " threads";
        EXPECT_EQ(scan.maxPcrGap(), onepass.maxPcrGap()) << threads << " threads";
    }
    ::close(fd);
    // Checked whole, the file says where it stops being readable.
    CheckReport report;
    TsCheckOptions threaded;
    threaded.unit = 188 * 11;
    CheckTransportStream(path, threaded, report);
    EXPECT_NE(Reasons(report).find("ends in a partial packet (88 bytes)"), std::string::npos)
        << Reasons(report);
    // So does a file whose writer ended it there, checked while it was written.
    const std::optional<CheckReport> followed =
        CheckedWhileWritten(dir.file("written.ts"), bytes, threaded);
    ASSERT_TRUE(followed);
    EXPECT_EQ(Reasons(*followed), Reasons(report));
}

// A report taken while the muxer wrote a file stands for the file's check only while it is
// that file (renamed or not), unchanged, and checked the same way.
TEST(FollowedCheck, StandsForTheFileOnlyWhileItIsUnchanged) {
    test::TempDir dir;
    const std::string source = dir.file("source.ts");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                              "-c:v", "libx264", "-preset", "ultrafast", "-f", "mpegts", source}));
    const std::string bytes = test::ReadFile(source);
    const std::string written = dir.file("output.ts");
    const std::string film = dir.file("film.mpg");
    const std::optional<TsCheckOptions> options = TsCheckOptionsFor(film, {});
    ASSERT_TRUE(options);
    OutputFollow follow(written, *options);
    test::WriteFile(written, bytes);
    const std::optional<FollowedCheck> followed = follow.finish();
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->report.plays()) << Reasons(followed->report);
    ASSERT_EQ(::rename(written.c_str(), film.c_str()), 0);
    EXPECT_TRUE(followed->describes(film, *options));

    // Damaged with its modification time put back, the file is taken for the one checked: the
    // report is used, not the file read again.
    const int fd = ::open(film.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\x48", 1, 188 * 100), 1);
    const timespec times[2] = {followed->modified, followed->modified};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    EXPECT_TRUE(CheckOutput(film, {}, &*followed).plays());
    // Any change of its time, size or name's meaning, or another file, is read anew.
    ASSERT_EQ(::utimensat(AT_FDCWD, film.c_str(), nullptr, 0), 0);
    EXPECT_FALSE(followed->describes(film, *options));
    EXPECT_NE(Reasons(CheckOutput(film, {}, &*followed)).find("packet sync lost at byte 18800"),
              std::string::npos);
    const std::string part = dir.file("film.part1.mpg");
    ASSERT_EQ(::rename(film.c_str(), part.c_str()), 0);
    EXPECT_FALSE(followed->describes(part, *TsCheckOptionsFor(part, {})));
    const std::string copy = dir.file("copy.mpg");
    test::WriteFile(copy, bytes);
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    EXPECT_FALSE(followed->describes(copy, *options));
}

// No report comes of a file that never came or that is not a transport stream's beginning;
// a check given up while its file is written ends at once.
TEST(FollowedCheck, GivesWhatTheFileIsOrNothing) {
    test::TempDir dir;
    {
        OutputFollow follow(dir.file("never.ts"), {});
        EXPECT_FALSE(follow.finish());
    }
    {
        const std::string text = dir.file("text.ts");
        OutputFollow follow(text, {});
        test::WriteFile(text, std::string(150, 'x'));
        const std::optional<FollowedCheck> followed = follow.finish();
        ASSERT_TRUE(followed);
        CheckReport fresh;
        CheckTransportStream(text, {}, fresh);
        EXPECT_EQ(Reasons(followed->report), Reasons(fresh));
        EXPECT_NE(Reasons(fresh).find("not a transport stream"), std::string::npos);
    }
    // Given up while its writer still writes: the check ends (or this test never does).
    const std::string half = dir.file("half.ts");
    {
        OutputFollow follow(half, {});
        std::string packets;
        for (int i = 0; i < 100; ++i) {
            packets += char(0x47) + std::string(187, char(0xFF));
        }
        test::WriteFile(half, packets);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace
}  // namespace korvane
