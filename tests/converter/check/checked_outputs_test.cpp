// Every output type korvane makes, from the suite's media through `korvane --batch` (whose
// jobs check their own output before "Completed"), and split parts through the headless
// window, read back with `korvane --check`: each plays. Then a USB tree broken the ways trees
// break, each refused with its reason.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_ending.h"
#include "converter/batch/headless_window.h"
#include "converter/check/avchd_check.h"
#include "converter/check/output_check.h"
#include "converter/queue/job_record.h"
#include "test_media.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string Reasons(const CheckReport& report) {
    std::string text;
    for (const Breach& breach : report.breaches) {
        text += breach.reason + "\n";
    }
    return text;
}

class CheckedOutputsTest : public ::testing::Test {
  protected:
    CheckedOutputsTest() {
        for (const char* folder : {"src", "dest", "temp", "config", "state"}) {
            fs::create_directories(dir_.file(folder));
        }
        // Settings and the output record of these jobs stay in the test's own folder.
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    }
    ~CheckedOutputsTest() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }

    // Converts media (a shared media file) with the settings into dest/NAME/ and returns what
    // the job wrote there.
    std::vector<std::string> convert(const std::string& name, const std::string& media,
                                     const std::vector<std::string>& sets) {
        const std::string source = dir_.file("src/" + name + fs::path(media).extension().string());
        fs::copy_file(test::MediaFile(media), source, fs::copy_options::overwrite_existing);
        const std::string dest = dir_.file("dest/" + name);
        fs::create_directories(dest);
        std::vector<std::string> argv = {test::BinDir() + "/korvane", "--batch", "--temp",
                                         dir_.file("temp"),           "--dest",  dest};
        for (const std::string& set : sets) {
            argv.insert(argv.end(), {"--set", set});
        }
        argv.push_back(source);
        const test::RunResult run = test::Run(argv);
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.out << run.err;
        // Without warnings: the output check found nothing the console might not play.
        EXPECT_TRUE(test::CompletedWithoutWarnings(run, fs::path(source).filename().string()))
            << name;
        std::vector<std::string> outputs;
        for (const auto& entry : fs::directory_iterator(dest)) {
            outputs.push_back(entry.path().string());
        }
        EXPECT_FALSE(outputs.empty()) << name;
        return outputs;
    }

    // The same job through the headless window, whose queue takes a split size in KiB that the
    // stored settings do not offer: the small film is cut into parts of that size as a FAT32
    // split cuts a large one (the same muxer option, the same part names and marks).
    std::vector<std::string> convertSplit(const std::string& name, const std::string& media,
                                          const std::string& kib,
                                          const std::function<void(JobSettings&)>& set) {
        const std::string source = dir_.file("src/" + name + fs::path(media).extension().string());
        fs::copy_file(test::MediaFile(media), source, fs::copy_options::overwrite_existing);
        const std::string dest = dir_.file("dest/" + name);
        fs::create_directories(dest);
        HeadlessWindow window(test::ToolsDir(), dir_.file("temp"));
        JobSettings settings;
        settings.tempdir = dir_.file("temp");
        settings.destdir = dest;
        set(settings);
        const std::string key = *doaddfile(window.queue(), source, settings, false);
        window.queue().setColumn(key, colSplit, kib);
        window.runQueue(0);
        EXPECT_EQ(window.queue().column(key, colStatus), "Completed") << name;
        EXPECT_TRUE(window.queue().findByKey(key)->warnings.empty()) << name;
        std::vector<std::string> outputs;
        for (const auto& entry : fs::directory_iterator(dest)) {
            outputs.push_back(entry.path().string());
        }
        std::sort(outputs.begin(), outputs.end());
        EXPECT_GE(outputs.size(), 2u) << name << ": not split";
        for (const std::string& output : outputs) {
            EXPECT_NE(output.find(".part"), std::string::npos) << output;
        }
        return outputs;
    }

    test::TempDir dir_;
};

TEST_F(CheckedOutputsTest, EveryOutputTypePlays) {
    const struct {
        const char* name;
        const char* media;
        std::vector<std::string> sets;
        // Split outputs: parts of this many KiB, made with these settings.
        const char* splitkib = nullptr;
        std::function<void(JobSettings&)> split = nullptr;
    } cases[] = {
        {"copied-ts", "film.mkv", {}},
        {"copied-192", "film.mkv", {"usem2ts=1"}},
        {"lpcm-ts", "dts.mkv", {"usepcm=1", "nodtsinpcm=1"}},
        {"recording", "film.ts", {}},
        {"mpeg2", "small.mkv", {"transcode=1", "vcodec=0"}},
        {"x264", "small.mkv", {"transcode=1", "vcodec=2"}},
        {"xvid", "small.mkv", {"transcode=1", "vcodec=1"}},
        {"disc", "film.mkv", {"outputtype=1"}},
        {"disc-leadin", "small.mkv", {"outputtype=1"}},
        {"usb-lpcm", "dts.mkv", {"outputtype=2", "usepcm=1", "nodtsinpcm=1"}},
        {"split-ts", "film.mkv", {}, "1024", [](JobSettings&) {}},
        {"split-192-lpcm",
         "dts.mkv",
         {},
         "1024",
         [](JobSettings& s) { s.usem2ts = s.usepcm = s.nodtsinpcm = true; }},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> outputs =
            c.splitkib ? convertSplit(c.name, c.media, c.splitkib, c.split)
                       : convert(c.name, c.media, c.sets);
        std::vector<std::string> argv = {test::BinDir() + "/korvane", "--check"};
        argv.insert(argv.end(), outputs.begin(), outputs.end());
        const test::RunResult check = test::Run(argv);
        EXPECT_EQ(check.exitCode, 0) << c.name << "\n" << check.out << check.err;
        for (const std::string& output : outputs) {
            EXPECT_NE(check.out.find(output + ": plays\n"), std::string::npos) << c.name << "\n"
                                                                               << check.out;
        }
    }
}

// Overwrites bytes of a file in place.
void Poke(const std::string& path, off_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    ::close(fd);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

uint32_t U32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes.at(at))) << 24 | uint32_t(uint8_t(bytes.at(at + 1))) << 16 |
           uint32_t(uint8_t(bytes.at(at + 2))) << 8 | uint8_t(bytes.at(at + 3));
}

std::string BigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Where the clip information's fine EP entry n lies (Blu-ray CLPI: CPI start address at byte
// 16, the EP map six bytes into the CPI, one PID's entries behind its start address).
size_t FineEntryAt(const std::string& clpi, size_t n) {
    const size_t map = U32At(clpi, 16) + 6;
    const size_t block = map + U32At(clpi, map + 10);
    return block + U32At(clpi, block) + 4 * n;
}

// Where the stream table entry of pid lies (ProgramInfo at the address in byte 12, 24 bytes a
// stream from 14 bytes in: PID, then the coding info's length and stream coding type).
size_t StreamEntryAt(const std::string& clpi, int pid) {
    const size_t program = U32At(clpi, 12);
    for (size_t i = 0; i < uint8_t(clpi.at(program + 12)); ++i) {
        const size_t at = program + 14 + 24 * i;
        if ((uint8_t(clpi.at(at)) << 8 | uint8_t(clpi.at(at + 1))) == pid) {
            return at;
        }
    }
    ADD_FAILURE() << "no stream table entry for PID " << pid;
    return 0;
}

// Points fine EP entry 1 of the tree's clip-info at packet spn (the films here are far below
// 2^17 packets, so the coarse entries hold no part of it).
void PointEntryAt(const std::string& bdmv, uint32_t spn) {
    const std::string clpi = bdmv + "/CLIPINF/00001.CPI";
    const size_t at = FineEntryAt(ReadBytes(clpi), 1);
    const uint32_t entry = U32At(ReadBytes(clpi), at);
    Poke(clpi, off_t(at), BigEndian32((entry & ~0x1FFFFu) | spn));
}

// The first packet of the clip's first video picture that is not a key frame, as ffprobe
// reads the clip: its byte position over the 192-byte packet size.
uint32_t FirstNonKeyPicturePacket(const std::string& clip) {
    const test::RunResult probe =
        test::Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "packet=pos,flags", "-of", "csv=p=0", clip});
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos && line.find('K', comma) == std::string::npos) {
            return uint32_t(std::stoull(line.substr(0, comma)) / 192);
        }
    }
    ADD_FAILURE() << "no picture without a key frame flag in " << clip << "\n" << probe.out;
    return 0;
}

TEST_F(CheckedOutputsTest, BrokenUsbTreesAreRefusedWithTheirReason) {
    const std::vector<std::string> outputs =
        convert("usb", "dts.mkv", {"outputtype=2", "usepcm=1", "nodtsinpcm=1"});
    ASSERT_EQ(outputs.size(), 1u);
    const std::string good = outputs.front();
    ASSERT_TRUE(CheckOutput(good).plays()) << Reasons(CheckOutput(good));

    const struct {
        const char* name;
        std::function<void(const std::string& bdmv)> brk;
        const char* reason;
    } cases[] = {
        {"long name",
         [](const std::string& bdmv) {
             fs::rename(bdmv + "/PLAYLIST/00000.MPL", bdmv + "/PLAYLIST/00000.mpls");
         },
         "name not 8.3 upper case on USB: AVCHD/BDMV/PLAYLIST/00000.mpls"},
        {"clip-info packet count",
         [](const std::string& bdmv) {
             std::ifstream in(bdmv + "/CLIPINF/00001.CPI", std::ios::binary);
             std::string bytes((std::istreambuf_iterator<char>(in)), {});
             const uint32_t count =
                 (uint32_t(uint8_t(bytes.at(56))) << 24 | uint32_t(uint8_t(bytes[57])) << 16 |
                  uint32_t(uint8_t(bytes[58])) << 8 | uint8_t(bytes[59])) +
                 7;
             Poke(bdmv + "/CLIPINF/00001.CPI", 56,
                  {char(count >> 24), char(count >> 16), char(count >> 8), char(count)});
         },
         "CLIPINF/00001.CPI: counts"},
        {"LPCM clip without its mark",
         // Back to the PAT's own section length: the mark's B0 11 becomes B0 0D.
         [](const std::string& bdmv) { Poke(bdmv + "/STREAM/00001.MTS", 4 + 7, "\x0D"); },
         "STREAM/00001.MTS: LPCM audio without the mark the console needs"},
        {"EP entry off by a packet",
         [](const std::string& bdmv) {
             const std::string clpi = bdmv + "/CLIPINF/00001.CPI";
             const std::string bytes = ReadBytes(clpi);
             PointEntryAt(bdmv, (U32At(bytes, FineEntryAt(bytes, 1)) & 0x1FFFF) + 1);
         },
         "CLIPINF/00001.CPI: 1 of 15 EP map entries not at the start of a video picture"},
        {"EP entry at a P picture",
         [](const std::string& bdmv) {
             PointEntryAt(bdmv, FirstNonKeyPicturePacket(bdmv + "/STREAM/00001.MTS"));
         },
         "CLIPINF/00001.CPI: 1 of 15 EP map entries at a picture that is neither IDR nor I"},
        {"stream table with a PID the clip lacks",
         [](const std::string& bdmv) {
             const std::string clpi = bdmv + "/CLIPINF/00001.CPI";
             Poke(clpi, off_t(StreamEntryAt(ReadBytes(clpi), 0x1100)), "\x11\x01");
         },
         "CLIPINF/00001.CPI: stream table names PID 0x1101, which the clip does not hold"},
        {"stream table with another codec",
         // LPCM (0x80) named AC3 (0x81).
         [](const std::string& bdmv) {
             const std::string clpi = bdmv + "/CLIPINF/00001.CPI";
             Poke(clpi, off_t(StreamEntryAt(ReadBytes(clpi), 0x1100) + 3), "\x81");
         },
         "CLIPINF/00001.CPI: stream table names PID 0x1100 as stream type 0x81, the clip holds "
         "stream type 0x80"},
        {"EP map of another PID",
         [](const std::string& bdmv) {
             const std::string clpi = bdmv + "/CLIPINF/00001.CPI";
             Poke(clpi, off_t(U32At(ReadBytes(clpi), 16) + 6 + 2), std::string("\x11\x00", 2));
         },
         "CLIPINF/00001.CPI: EP map for PID 0x1100, the clip's video is on PID 0x1011"},
    };
    for (const auto& c : cases) {
        const std::string copy = dir_.file(std::string("broken-") + c.name);
        fs::copy(good, copy, fs::copy_options::recursive);
        c.brk(copy + "/AVCHD/BDMV");
        const CheckReport report = CheckOutput(copy);
        EXPECT_NE(Reasons(report).find(c.reason), std::string::npos) << c.name << " gave:\n"
                                                                     << Reasons(report);
        const test::RunResult check = test::Run({test::BinDir() + "/korvane", "--check", copy});
        EXPECT_EQ(check.exitCode, 1) << c.name << "\n" << check.out;
    }
}

// A check of the tree's clip taken while the muxer wrote it stands for the clip in the tree's
// check while the clip is unchanged; the LPCM mark patched into its first packet afterwards,
// even within the same clock tick, has it read again.
TEST_F(CheckedOutputsTest, AClipCheckedWhileWrittenStandsForItUntilItChanges) {
    const std::vector<std::string> outputs =
        convert("usb", "dts.mkv", {"outputtype=2", "usepcm=1", "nodtsinpcm=1"});
    ASSERT_EQ(outputs.size(), 1u);
    const std::string tree = dir_.file("followed");
    fs::copy(outputs.front(), tree, fs::copy_options::recursive);
    const std::string clip = tree + "/AVCHD/BDMV/STREAM/00001.MTS";
    const std::string bytes = ReadBytes(clip);
    fs::remove(clip);
    OutputFollow follow(clip, ClipCheckOptions(true));
    test::WriteFile(clip, bytes);
    const std::optional<FollowedCheck> followed = follow.finish();
    ASSERT_TRUE(followed);
    EXPECT_EQ(Reasons(followed->report), Reasons(CheckOutput(outputs.front())));
    EXPECT_TRUE(CheckOutput(tree, {}, &*followed).plays());
    EXPECT_FALSE(followed->facts.videokeys.empty());

    // Damage past the first bytes with the time put back is not seen: the report stands.
    const timespec times[2] = {followed->modified, followed->modified};
    Poke(clip, off_t(bytes.size() / 192 / 2 * 192 + 4), "\x48");
    ASSERT_EQ(::utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
    EXPECT_TRUE(CheckOutput(tree, {}, &*followed).plays());
    // The first packet's mark taken away, the time put back: the clip is read again.
    Poke(clip, 4 + 7, "\x0D");
    ASSERT_EQ(::utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
    const std::string reasons = Reasons(CheckOutput(tree, {}, &*followed));
    EXPECT_NE(reasons.find("STREAM/00001.MTS: LPCM audio without the mark"), std::string::npos)
        << reasons;
    EXPECT_NE(reasons.find("packet sync lost"), std::string::npos) << reasons;
}

}  // namespace
}  // namespace korvane
