// --split-size: parts under the limit, each opening with PAT/PMT and a random-access picture,
// joining back byte for byte to the unsplit stream.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "media.h"
#include "ts_inspector.h"

namespace tsmuxer_test {
namespace {

using korvane::test::ReadFile;
using korvane::test::TempDir;

struct SplitCase {
    const char* output;
    const char* size;
    uint64_t limit;
    int packetSize;
};

// The disk space a file takes: the writer reserves blocks ahead of what it writes, and each
// file must give back what it did not fill when it is closed.
uint64_t AllocatedBytes(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return uint64_t(st.st_blocks) * 512;
}

// A file's blocks past its size: none, beyond the last partial block and what the file
// system rounds up to.
constexpr uint64_t kBlockSlack = 256 << 10;

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.output;
}

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, PartsStayUnderTheLimitAndJoinToTheWhole) {
    const SplitCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> lines = {
        "V_MPEG4/ISO/AVC, " + Quoted(Media("split_source.mkv")) +
            ", fps=25, level=4.1, insertSEI, contSPS, track=1",
        "A_AC3, " + Quoted(Media("split_source.mkv")) + ", track=2"};
    const std::string whole = dir.file(std::string("whole") + c.output);
    ASSERT_EQ(Mux(dir, lines, whole).exitCode, 0);
    EXPECT_LE(AllocatedBytes(whole), std::filesystem::file_size(whole) + kBlockSlack);
    const std::string base = dir.file(std::string("film") + c.output);
    const auto result = Mux(dir, lines, base, std::string("--split-size=") + c.size);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(base)) << "split output has only part names";

    const std::string ext = c.output;
    std::string joined;
    int parts = 0;
    for (int n = 1;; ++n) {
        const std::string part = dir.file("film.split." + std::to_string(n) + ext);
        if (!std::filesystem::exists(part)) {
            break;
        }
        ++parts;
        SCOPED_TRACE(part);
        const std::string bytes = ReadFile(part);
        EXPECT_LE(bytes.size(), c.limit);
        EXPECT_LE(AllocatedBytes(part), bytes.size() + kBlockSlack);
        const TsReport report = InspectTs(bytes, c.packetSize);
        EXPECT_EQ(report.firstPids[0], 0x0000);
        EXPECT_EQ(report.firstPids[1], 0x0100);
        const auto& video = report.pes.at(0x1011);
        ASSERT_FALSE(video.empty());
        EXPECT_TRUE(video.front().randomAccess);
        // The first picture of the part is an IDR with its SPS and PPS.
        const auto& au = video.front().payload;
        bool idr = false, sps = false;
        for (size_t i = 0; i + 3 < au.size(); ++i) {
            if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
                sps = sps || (au[i + 3] & 0x1F) == 7;
                idr = idr || ((au[i + 3] & 0x1F) == 5 && sps);
            }
        }
        EXPECT_TRUE(idr);
        const auto decode = korvane::test::Run(
            {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", part, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.err, "");
        joined += bytes;
    }
    EXPECT_GE(parts, 3);
    EXPECT_TRUE(joined == ReadFile(whole)) << "the parts do not join to the unsplit stream";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SplitTest,
                         testing::Values(SplitCase{".ts", "1200KiB", 1200 * 1024, 188},
                                         SplitCase{".m2ts", "1MB", 1000000, 192}),
                         [](const auto& info) {
                             return std::string(info.param.packetSize == 188 ? "Ts" : "M2ts");
                         });

}  // namespace
}  // namespace tsmuxer_test
