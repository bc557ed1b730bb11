// Disc trees muxed from media made by ffmpeg, each once in one clip and once split into three,
// read back by libbluray's own tools (bd_info, bd_list_titles), by FFmpeg through libbluray
// (the whole title decoded), and by the tests' own tree check; sampled EP-map entries must
// point at the IDR pictures they name.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "bluray/tree_check.h"
#include "media.h"

namespace tsmuxer_test {
namespace {

using korvane::test::TempDir;

struct TreeCase {
    const char* name;
    std::vector<std::string> lines;  // "@" stands for the source's quoted path
    std::string source;
    std::vector<std::string> audio;  // expected coding names and languages, in order
    std::vector<std::string> langs;
    std::vector<std::string> pgLangs = {};
};

void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> Lines(const TreeCase& c) {
    std::vector<std::string> lines;
    for (std::string line : c.lines) {
        for (size_t at; (at = line.find("@V")) != std::string::npos;) {
            line.replace(at, 2, Quoted(Media("bd_ac3.mkv")));
        }
        for (size_t at; (at = line.find('@')) != std::string::npos;) {
            line.replace(at, 1, Quoted(Media(c.source)));
        }
        lines.push_back(line);
    }
    return lines;
}

// FFmpeg's stderr without libbluray's notice for a clip whose first entry point is not packet
// 0 (the tables come first), which real discs print too.
std::string WithoutKnownNotices(const std::string& err) {
    std::istringstream in(err);
    std::string line, kept;
    while (std::getline(in, line)) {
        if (line.find("no timestamp for SPN 0") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

struct TreeRun {
    std::string root;
    TreeReport report;
};

class TreeMuxTest : public testing::TestWithParam<TreeCase> {
  protected:
    // Muxes the case into `root` and runs every check common to all trees; `clips` is the
    // number of clips expected, `chapters` the film times of the marks expected (seconds).
    TreeReport MuxAndCheck(const std::string& root, const std::string& options, size_t clips,
                           const std::vector<double>& chapters) {
        const TreeCase& c = GetParam();
        const auto result = Mux(dir_, Lines(c), root, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        TreeReport report = CheckTree(root);
        for (const auto& error : report.errors) {
            ADD_FAILURE() << root << ": " << error;
        }
        EXPECT_EQ(report.version, "0200");
        // A film with subtitles starts with them shown, one without never switches PG on.
        EXPECT_EQ(report.showsFirstPg, !c.pgLangs.empty());
        EXPECT_EQ(report.items.size(), clips);
        // Marks at the asked times (to the 45 kHz tick, on the frame grid at most a frame off).
        const auto times = report.markFilmTimes();
        EXPECT_EQ(times.size(), chapters.size());
        for (size_t i = 0; i < std::min(times.size(), chapters.size()); ++i) {
            EXPECT_NEAR(double(times[i]) / 45000, chapters[i], 0.05) << "mark " << i;
        }
        for (const auto& clip : report.clips) {
            const size_t n = clip.entries.size();
            for (const auto& fault : CheckEntryPoints(root, clip, {0, n / 2, n - 1})) {
                ADD_FAILURE() << fault;
            }
        }

        // libbluray's tools.
        const auto info = korvane::test::Run({"/usr/bin/bd_info", root});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("First Play supported: yes"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("HDMV titles         : 1"), std::string::npos) << info.out;
        const auto titles =
            korvane::test::Run({"/usr/bin/bd_list_titles", "-a", "-l", "-s", "0", root});
        EXPECT_EQ(titles.exitCode, 0) << titles.err;
        std::smatch m;
        const std::regex line(
            R"(index:\s+1 duration: 00:03:05 chapters:\s+(\d+) angles:\s+1 clips:\s+(\d+) .* V:1 A:(\d+))");
        EXPECT_TRUE(std::regex_search(titles.out, m, line)) << titles.out;
        if (!m.empty()) {
            EXPECT_EQ(std::stoul(m[1]), chapters.size());
            EXPECT_EQ(std::stoul(m[2]), clips);
            EXPECT_EQ(std::stoul(m[3]), c.audio.size());
        }
        std::string langs = "AUD:";
        for (const auto& lang : c.langs) {
            langs += " " + lang;
        }
        EXPECT_NE(titles.out.find(langs), std::string::npos) << titles.out;
        EXPECT_NE(titles.out.find("PG:" + std::to_string(c.pgLangs.size()) + " "),
                  std::string::npos)
            << titles.out;
        for (const auto& lang : c.pgLangs) {
            EXPECT_NE(titles.out.find("PG : " + lang), std::string::npos) << titles.out;
        }

        // FFmpeg through libbluray: the streams, the length, every frame decoded.
        const std::string url = "bluray:" + root;
        const std::string probe = korvane::test::Ffprobe(
            {"-playlist", "0", "-count_packets", "-show_entries",
             "stream=codec_name,nb_read_packets:format=duration", "-of", "csv=p=0", url});
        std::istringstream lines(probe);
        std::vector<std::string> got;
        for (std::string l; std::getline(lines, l);) {
            got.push_back(l);
        }
        if (got.size() < 2 + c.audio.size()) {
            ADD_FAILURE() << "ffprobe read too few streams: " << probe;
            return report;
        }
        EXPECT_EQ(got[0], "h264," + std::to_string(kFrames)) << probe;
        for (size_t a = 0; a < c.audio.size(); ++a) {
            EXPECT_EQ(got[1 + a].substr(0, got[1 + a].find(',')), c.audio[a]) << probe;
        }
        if (!c.pgLangs.empty()) {
            EXPECT_EQ(got[1 + c.audio.size()].substr(0, 17), "hdmv_pgs_subtitle") << probe;
        }
        EXPECT_NEAR(std::stod(got.back()), 185.0, 0.1) << probe;
        const auto decode =
            korvane::test::Run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v", "error",
                                "-playlist", "0", "-i", url, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(WithoutKnownNotices(decode.err), "");
        return report;
    }

    // 185 s at 24000/1001 frames per second.
    static constexpr int kFrames = 4436;
    TempDir dir_;
};

TEST_P(TreeMuxTest, OneClipAndThreeClipsReadBackWhole) {
    const std::string one = dir_.file("one");
    const TreeReport whole =
        MuxAndCheck(one,
                    "--custom-chapters=00:00:00.000;00:01:00.000;00:02:30.500;00:05:00.000 "
                    "--blu-ray",
                    1, {0, 60, 150.5});
    ASSERT_EQ(whole.clips.size(), 1u);
    const auto size = std::filesystem::file_size(one + "/BDMV/STREAM/00001.m2ts");
    // Clips below 40 % of the whole: the first two cut at an IDR picture below the size, the
    // rest in the third.
    const std::string split = "--split-size=" + std::to_string(size * 4 / 10 / 1024) + "KiB";
    const TreeReport parts = MuxAndCheck(dir_.file("three"), "--auto-chapters=1 --blu-ray " + split,
                                         3, {0, 60, 120, 180});
    for (const auto& clip : parts.clips) {
        EXPECT_LE(uint64_t(clip.packets) * 192, size * 4 / 10 / 1024 * 1024) << clip.name;
    }
    // Joined, the clips hold the same presentation span as the single clip.
    EXPECT_EQ(parts.items.front().in, whole.items.front().in);
    EXPECT_EQ(parts.items.back().out, whole.items.front().out);
}

// "--avchd" writes the same tree with the version numbers of AVCHD media.
TEST(AvchdTreeTest, CarriesVersion0100) {
    TempDir dir;
    const std::string root = dir.file("avchd");
    const auto result = Mux(dir,
                            {"V_MPEG4/ISO/AVC, " + Quoted(Media("h264_ac3.mkv")) + ", track=1",
                             "A_AC3, " + Quoted(Media("h264_ac3.mkv")) + ", track=2"},
                            root, "--auto-chapters=5 --avchd");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const TreeReport report = CheckTree(root);
    for (const auto& error : report.errors) {
        ADD_FAILURE() << error;
    }
    EXPECT_EQ(report.version, "0100");
    const auto titles = korvane::test::Run({"/usr/bin/bd_list_titles", "-l", "-s", "0", root});
    EXPECT_NE(titles.out.find("duration: 00:00:03"), std::string::npos) << titles.out;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TreeMuxTest,
    testing::Values(
        TreeCase{"H264Ac3",
                 {"V_MPEG4/ISO/AVC, @, fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                  "A_AC3, @, track=2"},
                 "bd_ac3.mkv",
                 {"ac3"},
                 {"ger"}},
        TreeCase{"H264Lpcm",
                 {"V_MPEG4/ISO/AVC, @V, fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                  "A_LPCM, @, lang=fre"},
                 "bd_lpcm.wav",
                 {"pcm_bluray"},
                 {"fre"}},
        TreeCase{"TwoAudioTracks",
                 {"V_MPEG4/ISO/AVC, @, fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                  "A_AC3, @, track=2", "A_AC3, @, timeshift=-40ms, track=3"},
                 "bd_two_audio.mkv",
                 {"ac3", "ac3"},
                 {"ger", "eng"}},
        TreeCase{"H264Ac3Text",
                 {"V_MPEG4/ISO/AVC, @, fps=23.976, level=4.1, insertSEI, contSPS, track=1",
                  "A_AC3, @, track=2",
                  "S_TEXT/UTF8, @,font-name=\"Arial\",font-size=40,font-color=0x00FFFFFF,"
                  "font-charset=1,bottom-offset=32,font-border=1,text-align=center,"
                  "video-width=1280,video-height=720,fps=23.976, track=3"},
                 "bd_text.mkv",
                 {"ac3"},
                 {"ger"},
                 {"rus"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsmuxer_test
