// The H.264 syntax the tool writes, read back with ffmpeg's trace_headers bitstream filter:
// access unit delimiters, SPS/PPS in front of each IDR (contSPS), level_idc (level=4.1), and HRD
// parameters with buffering-period and picture-timing SEI (insertSEI).

#include <gtest/gtest.h>

#include <sstream>

#include "media.h"

namespace tsmuxer_test {
namespace {

using korvane::test::TempDir;

// Holds what the trace shows between one "Packet:" line and the next, which is one access unit of
// the muxed video. The vectors grow in stream order, so positions in syntax can be compared to
// check which structure comes first.
struct TracedUnit {
    bool key = false;
    std::vector<std::string> syntax;  // structure names in order
    std::vector<int> levels;          // level_idc of each SPS
    std::vector<int> hrdFlags;        // nal_hrd_parameters_present_flag of each SPS
    bool idr = false;
};

// Reads the number after the last '=', so a line ending in "00101001 = 41" gives 41; atoi skips
// the blank. A line without '=' is parsed from its start, because npos + 1 wraps to 0.
int TracedValue(const std::string& line) {
    return std::atoi(line.substr(line.rfind('=') + 1).c_str());
}

// Copies the video to the null muxer, so the filter sees the bits as muxed, and parses the trace
// that ffmpeg logs on stderr. The exit code is not looked at: a failed run gives few or no units,
// which the caller's check of the count catches.
std::vector<TracedUnit> TraceUnits(const std::string& file) {
    const auto result =
        korvane::test::Run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-i", file, "-map",
                            "0:v", "-c:v", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"});
    std::vector<TracedUnit> units;
    std::istringstream lines(result.err);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("[trace_headers @");
        if (at == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(line.find("] ", at) + 2);
        if (text.rfind("Packet:", 0) == 0) {
            units.emplace_back();
            units.back().key = text.find("key frame") != std::string::npos;
            continue;
        }
        // Syntax traced before the first packet belongs to no unit, and back() on an empty vector
        // would be undefined.
        if (units.empty()) {
            continue;  // extradata
        }
        TracedUnit& unit = units.back();
        // Structure names begin with a letter, while field lines begin with their bit position, so
        // the branches below see only fields. The cast is needed because isalpha is undefined for
        // negative char values.
        if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
            unit.syntax.push_back(text);
        } else if (text.find(" level_idc ") != std::string::npos) {
            unit.levels.push_back(TracedValue(text));
        } else if (text.find(" nal_hrd_parameters_present_flag ") != std::string::npos) {
            unit.hrdFlags.push_back(TracedValue(text));
        } else if (text.find(" nal_unit_type ") != std::string::npos && TracedValue(text) == 5) {
            unit.idr = true;
        }
    }
    return units;
}

size_t Count(const std::vector<std::string>& names, const std::string& name) {
    return size_t(std::count(names.begin(), names.end(), name));
}

// A missing name gives names.size(), which is past every real position, so a check that A comes
// before B fails when A is absent.
size_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

struct HeaderCase {
    const char* name;
    const char* medium;
    // Appended directly after "fps=23.976", so each value has to begin with a comma.
    const char* options;
    // level_idc is ten times the level: 41 for level=4.1. The cases that ask for no level expect
    // 13.
    int level;         // expected level_idc in every SPS
    bool sei;          // HRD, buffering period and picture timing present
    bool spsEveryIdr;  // SPS/PPS in front of every IDR, else only in the first access unit
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class H264HeadersTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(H264HeadersTest, AccessUnitsCarryTheRequestedSyntax) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    const std::string out = dir.file("out.ts");
    const auto result =
        Mux(dir,
            {"V_MPEG4/ISO/AVC, " + Quoted(Media(c.medium)) + ", fps=23.976" + c.options,
             "A_AC3, " + Quoted(Media("audio.ac3"))},
            out);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto units = TraceUnits(out);
    // Three seconds at 24000/1001 pictures per second are 71.9 picture intervals, so pictures 0 to
    // 71 are muxed.
    ASSERT_EQ(units.size(), 72u);
    size_t idrs = 0, spsTotal = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const TracedUnit& unit = units[i];
        SCOPED_TRACE("access unit " + std::to_string(i));
        ASSERT_FALSE(unit.syntax.empty());
        EXPECT_EQ(unit.syntax.front(), "Access Unit Delimiter");
        EXPECT_EQ(Count(unit.syntax, "Access Unit Delimiter"), 1u);
        const size_t sps = Count(unit.syntax, "Sequence Parameter Set");
        spsTotal += sps;
        idrs += unit.idr ? 1 : 0;
        // Without contSPS only the first access unit is checked here; the total after the loop
        // then shows that no later unit carries an SPS.
        if (unit.idr && (c.spsEveryIdr || i == 0)) {
            EXPECT_EQ(sps, 1u);
            EXPECT_LT(IndexOf(unit.syntax, "Picture Parameter Set"),
                      IndexOf(unit.syntax, "Slice Header"));
        }
        for (const int level : unit.levels) {
            EXPECT_EQ(level, c.level);
        }
        for (const int hrd : unit.hrdFlags) {
            EXPECT_EQ(hrd, c.sei ? 1 : 0);
        }
        if (c.sei) {
            EXPECT_EQ(Count(unit.syntax, "Picture Timing"), 1u);
            // A buffering period belongs to IDR pictures only, and H.264 wants it ahead of the
            // other SEI messages, hence the order checked below.
            EXPECT_EQ(Count(unit.syntax, "Buffering Period"), unit.idr ? 1u : 0u);
            EXPECT_LT(IndexOf(unit.syntax, "Picture Timing"), IndexOf(unit.syntax, "Slice Header"));
            if (unit.idr) {
                EXPECT_LT(IndexOf(unit.syntax, "Buffering Period"),
                          IndexOf(unit.syntax, "Picture Timing"));
            }
        } else {
            EXPECT_EQ(Count(unit.syntax, "Picture Timing"), 0u);
            EXPECT_EQ(Count(unit.syntax, "Buffering Period"), 0u);
        }
    }
    EXPECT_EQ(idrs, 3u);  // one every 24 pictures
    // With contSPS this expects 3, one for each IDR picture, otherwise 1. It also catches an SPS
    // in front of a picture that is not IDR, which the loop counts but does not reject.
    EXPECT_EQ(spsTotal, c.spsEveryIdr ? idrs : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Options, H264HeadersTest,
    testing::Values(HeaderCase{"MkvAllOptions", "h264_ac3.mkv",
                               ", level=4.1, insertSEI, contSPS, track=1", 41, true, true},
                    HeaderCase{"RawAllOptions", "video.h264", ", level=4.1, insertSEI, contSPS", 41,
                               true, true},
                    HeaderCase{"MkvContSpsOnly", "h264_ac3.mkv", ", contSPS, track=1", 13, false,
                               true},
                    HeaderCase{"MkvNoOptions", "h264_ac3.mkv", ", track=1", 13, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsmuxer_test
