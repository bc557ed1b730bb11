// The data files of the tool folder, as the converter uses them: each lead-in clip decodes, is
// H.264 of its size at 23.976 fps on PID 0x1011 and covers 27000000 to 27043168 (45 kHz); its
// clip info parses and matches it; subfix.bdmv is a movie object that shows PG stream 1 and plays
// the film. The clip, its clip info and subfix.bdmv are put into a tree around a playlist for
// the clip, which the tree check and libbluray's tools read.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "bluray/bluray_tree.h"
#include "bluray/navigation_writer.h"
#include "bluray/playlist_writer.h"
#include "bluray/tree_check.h"
#include "test_support.h"

namespace tsmuxer_test {
namespace {

using korvane::test::ReadFile;
using korvane::test::ToolsDir;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

struct LeadIn {
    const char* name;
    int width, height;
    uint8_t format;  // video format code in the playlist
};

void PrintTo(const LeadIn& lead, std::ostream* os) {
    *os << lead.name;
}

class DataFilesTest : public testing::TestWithParam<LeadIn> {};

TEST_P(DataFilesTest, LeadInClipAndSubfixFormATree) {
    const LeadIn& lead = GetParam();
    const std::string clip = ToolsDir() + "/" + lead.name + ".m2ts";
    const std::string clpi = ToolsDir() + "/" + lead.name + ".clpi";
    const std::string subfix = ToolsDir() + "/subfix.bdmv";
    ASSERT_TRUE(std::filesystem::exists(clip) && std::filesystem::exists(clpi) &&
                std::filesystem::exists(subfix));

    // Streams repeat under the program in ffprobe's output: the first line tells.
    const std::string probed =
        korvane::test::Ffprobe({"-show_entries", "stream=codec_name,width,height,id,r_frame_rate",
                                "-of", "csv=p=0", clip});
    EXPECT_EQ(probed.substr(0, probed.find('\n')), "h264," + std::to_string(lead.width) + "," +
                                                       std::to_string(lead.height) +
                                                       ",0x1011,24000/1001")
        << probed;
    const auto decode = korvane::test::Run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v",
                                            "error", "-i", clip, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
    std::istringstream pts(korvane::test::Ffprobe(
        {"-select_streams", "v", "-show_entries", "packet=pts", "-of", "csv=p=0", clip}));
    int64_t first = INT64_MAX, last = 0;
    for (std::string line; std::getline(pts, line);) {
        if (!line.empty()) {
            first = std::min<int64_t>(first, std::stoll(line));
            last = std::max<int64_t>(last, std::stoll(line));
        }
    }
    EXPECT_EQ(first, 2 * 27000000);
    EXPECT_GE(last + 3753, 2 * 27043168);

    // The clip info's own span, as the playlist must repeat it.
    const std::string info = ReadFile(clpi);
    ASSERT_GT(info.size(), 64u);
    const size_t sequence = U32(info, 8);
    ASSERT_GT(info.size(), sequence + 26);
    const uint32_t in = U32(info, sequence + 18), out = U32(info, sequence + 22);
    EXPECT_EQ(in, 27000000u);
    EXPECT_GE(out, 27043168u);

    korvane::test::TempDir dir;
    const std::string root = dir.file("tree");
    tsmuxer::BlurayTree tree(root);
    std::filesystem::copy_file(clip, root + "/BDMV/STREAM/00001.m2ts");
    tree.writeDatabaseFile("CLIPINF/00001.clpi", Bytes(info), true);
    tree.writeDatabaseFile("MovieObject.bdmv", Bytes(ReadFile(subfix)), true);
    const tsmuxer::TreeFlavour flavour;
    const std::vector<tsmuxer::TreeStream> streams = {
        {tsmuxer::TrackKind::Video, 0x1011, 0x1B, lead.format, tsmuxer::kRate23976, "und"}};
    tree.writeDatabaseFile(
        "PLAYLIST/00000.mpls",
        tsmuxer::BuildPlaylist({{"00001", int64_t(in) * 2, int64_t(out) * 2, false}}, streams,
                               {{0, int64_t(in) * 2}}, flavour),
        true);
    tree.writeDatabaseFile("index.bdmv",
                           tsmuxer::BuildIndex(flavour, lead.format, tsmuxer::kRate23976), true);

    const TreeReport report = CheckTree(root);
    for (const auto& error : report.errors) {
        ADD_FAILURE() << error;
    }
    EXPECT_TRUE(report.showsFirstPg) << "subfix.bdmv does not switch PG stream 1 on";
    ASSERT_EQ(report.clips.size(), 1u);
    EXPECT_EQ(report.clips[0].streams.size(), 1u);
    EXPECT_FALSE(report.clips[0].entries.empty());
    for (const auto& fault : CheckEntryPoints(root, report.clips[0], {0})) {
        ADD_FAILURE() << fault;
    }
    const auto titles =
        korvane::test::Run({"/usr/bin/bd_list_titles", "-a", "-l", "-s", "0", root});
    EXPECT_NE(titles.out.find("clips:   1"), std::string::npos) << titles.out;
    const auto bdInfo = korvane::test::Run({"/usr/bin/bd_info", root});
    EXPECT_NE(bdInfo.out.find("HDMV titles         : 1"), std::string::npos) << bdInfo.out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataFilesTest,
                         testing::Values(LeadIn{"1080p", 1920, 1080, tsmuxer::kVideo1080p},
                                         LeadIn{"720p", 1280, 720, tsmuxer::kVideo720p}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsmuxer_test
