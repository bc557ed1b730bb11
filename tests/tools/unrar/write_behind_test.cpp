// The extraction's writer thread: pieces of any size, more than its ring of buffers holds, come
// out in place with the right CRC-32; a failed write reaches the reader; and through the tool, a
// member many times the ring's size is checked to its last byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "rar_bytes.h"
#include "tools/unrar/crc32.h"
#include "tools/unrar/output_file.h"
#include "tools/unrar/write_behind.h"
#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

using unrar::OutputFile;
using unrar::WriteBehind;

constexpr int kChecksumError = 3;

TEST(Crc32, MatchesTheBitwiseSumForEveryLengthAndAlignmentAndSplit) {
    const std::string data = PatternData(70000, 7);
    // Lengths around the vector widths and start offsets off any alignment; each also summed
    // in two uneven pieces, as the writer sums slot after slot.
    for (size_t start : {0u, 1u, 3u, 13u}) {
        for (size_t length : {0u, 1u, 7u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 4097u, 65536u}) {
            const std::string_view piece = std::string_view(data).substr(start, length);
            const uint32_t expected = rar::Crc32(piece);
            EXPECT_EQ(unrar::Crc32(0, piece.data(), piece.size()), expected)
                << "start " << start << " length " << length;
            const size_t cut = length / 3;
            const uint32_t first = unrar::Crc32(0, piece.data(), cut);
            EXPECT_EQ(unrar::Crc32(first, piece.data() + cut, length - cut), expected)
                << "start " << start << " length " << length << " cut " << cut;
        }
    }
}

class WriterFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folderFd_ = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folderFd_, 0);
    }
    void TearDown() override { ::close(folderFd_); }

    TempDir dir_;
    int folderFd_ = -1;
};

TEST_F(WriterFolder, PiecesOfAnySizeComeOutInPlaceWithTheirChecksum) {
    // 6 MiB in pieces smaller and larger than a slot, three times what the ring holds, and a
    // jump in the offsets that must stay a hole of zeros outside the checksum.
    const std::string data = PatternData(6 << 20, 11);
    const size_t pieces[] = {1, 4095, 262144, 262145, 1 << 20, 3, 700000, 2 << 20};
    const int64_t hole = 5000;
    OutputFile output;
    ASSERT_TRUE(output.Create(folderFd_, "Film.mkv", dir_.file("Film.mkv")));
    std::string expected;
    uint32_t written = 0;
    {
        WriteBehind writer(output);
        size_t done = 0;
        int64_t offset = 0;
        for (size_t i = 0; done < data.size(); ++i) {
            const size_t size = std::min(pieces[i % std::size(pieces)], data.size() - done);
            if (i == 5) {
                offset += hole;
                expected.append(size_t(hole), '\0');
            }
            ASSERT_TRUE(writer.Put(data.data() + done, size, offset));
            expected.append(data, done, size);
            done += size;
            offset += int64_t(size);
        }
        ASSERT_TRUE(writer.Drain());
        written = writer.crc();
    }
    ASSERT_TRUE(output.Finish());
    EXPECT_EQ(written, rar::Crc32(data));
    EXPECT_EQ(output.length(), int64_t(expected.size()));
    EXPECT_TRUE(ReadFile(dir_.file("Film.mkv")) == expected);
}

TEST_F(WriterFolder, AFailedWriteStopsThePutsAndRemovesTheFile) {
    // A file-size limit stands in for a full disk; the member is larger than the ring, so the
    // failure must reach Put() and not only the final Drain().
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const std::string data = PatternData(8 << 20, 12);
    bool putFailed = false;
    bool drained = true;
    std::string error;
    {
        OutputFile output;
        ASSERT_TRUE(output.Create(folderFd_, "Film.mkv", dir_.file("Film.mkv")));
        rlimit limited = old;
        limited.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        {
            WriteBehind writer(output);
            for (size_t done = 0; done < data.size() && !putFailed; done += 65536) {
                putFailed = !writer.Put(data.data() + done, 65536, int64_t(done));
            }
            drained = writer.Drain();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        error = output.error();
    }
    EXPECT_TRUE(putFailed);
    EXPECT_FALSE(drained);
    EXPECT_NE(error.find("cannot write " + dir_.file("Film.mkv")), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("Film.mkv")));
}

struct LargeMemberCase {
    RarFormat format;
    bool damaged;  // a byte near the end changed
    const char* label;
};

class LargeMember : public ::testing::TestWithParam<LargeMemberCase> {};

TEST_P(LargeMember, IsWrittenWholeOrRefusedByItsChecksum) {
    const LargeMemberCase& c = GetParam();
    TempDir dir;
    const std::string film = PatternData(5 << 20, 21);
    Volumes volumes = StoredRar(c.format, {{"Film.mkv", film}}, 2 << 20);
    ASSERT_EQ(volumes.size(), 3u);
    if (c.damaged) {
        volumes.back()[volumes.back().size() - 4000] ^= 0x10;
    }
    const std::vector<std::string> paths = PartPaths(dir, "film", volumes.size());
    const std::string archive = WriteVolumes(volumes, paths);
    std::filesystem::create_directory(dir.file("out"));

    const RunResult r = RunUnrar({"e", "-dh", archive, "Film.mkv", dir.file("out")});
    if (c.damaged) {
        EXPECT_EQ(r.exitCode, kChecksumError) << r.err;
        EXPECT_NE(r.err.find("checksum error in Film.mkv"), std::string::npos) << r.err;
        EXPECT_TRUE(FolderEntries(dir.file("out")).empty());
    } else {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(ReadFile(dir.file("out/Film.mkv")) == film);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LargeMember,
                         ::testing::Values(LargeMemberCase{RarFormat::kRar4, false, "Rar4Whole"},
                                           LargeMemberCase{RarFormat::kRar4, true, "Rar4Damaged"},
                                           LargeMemberCase{RarFormat::kRar5, false, "Rar5Whole"},
                                           LargeMemberCase{RarFormat::kRar5, true, "Rar5Damaged"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvane::test
