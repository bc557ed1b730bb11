// Bit-level pieces of the H.264 rewriting: Exp-Golomb codes, emulation prevention and the SPS
// rewrite that sets the level and adds HRD parameters.

#include <gtest/gtest.h>

#include "bit_reader.h"
#include "bit_writer.h"
#include "es/h264/h264_sei.h"
#include "es/h264/h264_sps.h"
#include "es/h264/nal_escape.h"

namespace tsmuxer {
namespace {

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(BitstreamTest, ExpGolombCodesMatchTheStandardTable) {
    // ITU-T H.264, Table 9-2: codeNum 0 = "1", 1 = "010", 2 = "011", 3 = "00100", 7 = "0001000".
    BitWriter w;
    w.ue(0);
    w.ue(1);
    w.ue(2);
    w.ue(3);
    w.ue(7);
    w.trailingBits();
    // 1 010 011 00100 0001000 1 -> 1010 0110 0100 0001 0001 (then zeros)
    EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0xA6, 0x41, 0x10}));
    const uint32_t unsignedValues[] = {0, 1, 2, 1000, 65535, 0xFFFFFFFE};
    const int32_t signedValues[] = {0, 1, -1, 2, -2, 100000, -100000};
    BitWriter all;
    for (const uint32_t v : unsignedValues) {
        all.ue(v);
    }
    for (const int32_t v : signedValues) {
        all.se(v);
    }
    BitReader r(all.bytes());
    for (const uint32_t v : unsignedValues) {
        EXPECT_EQ(r.ue(), v);
    }
    for (const int32_t v : signedValues) {
        EXPECT_EQ(r.se(), v);
    }
    EXPECT_FALSE(r.overrun());
}

TEST(BitstreamTest, EmulationPreventionRoundTrips) {
    // ITU-T H.264, 7.4.1: 0x03 goes in after two zero bytes whenever the next byte is 0-3.
    const std::pair<std::string, std::string> cases[] = {
        {"00000080", "0000030080"},
        {"00000180", "0000030180"},
        {"0000020000030180", "00000302000003030180"},
        {"00000480", "00000480"},
        {"12340000ff80", "12340000ff80"},
    };
    for (const auto& [rbsp, nal] : cases) {
        EXPECT_EQ(EscapeRbsp(Hex(rbsp)), Hex(nal)) << rbsp;
        EXPECT_EQ(UnescapeRbsp(Hex(nal)), Hex(rbsp)) << nal;
    }
}

// An x264 SPS of a 1920x1080 High-profile stream: cropping from 1088 lines, an escaped
// 00 00 03 inside, a VUI with timing and bitstream restriction but no HRD.
const char* const kSps1080 = "67640028acd940780227e5c044000003000400000300c83c60c658";

TEST(BitstreamTest, ParsesAnX264Sps) {
    Sps sps;
    ASSERT_TRUE(ParseSps(Hex(kSps1080), sps));
    EXPECT_EQ(sps.profileIdc, 100u);
    EXPECT_EQ(sps.levelIdc, 40u);
    EXPECT_EQ(sps.width, 1920);
    EXPECT_EQ(sps.height, 1080);
    EXPECT_EQ(ProfileLevelText(sps), "High@4.0");
    EXPECT_TRUE(sps.vuiPresent);
    EXPECT_TRUE(sps.vui.timingInfo);
    EXPECT_EQ(sps.vui.timeScale / sps.vui.numUnitsInTick, 50u);  // 25 fps, two ticks a frame
    EXPECT_FALSE(sps.hasHrd());
}

TEST(BitstreamTest, RewrittenSpsKeepsEverythingButLevelAndHrd) {
    const std::vector<uint8_t> nal = Hex(kSps1080);
    Sps original;
    ASSERT_TRUE(ParseSps(nal, original));
    SpsRewrite change;
    change.levelIdc = 41;
    Vui vui = original.vui;
    HrdParams hrd;
    hrd.cpbs.push_back({624999, 1874999, false});
    vui.nalHrd = hrd;
    change.vui = vui;
    const std::vector<uint8_t> rewritten = RewriteSps(nal, original, change);
    // Still a valid NAL payload: no start-code emulation.
    for (size_t i = 0; i + 2 < rewritten.size(); ++i) {
        ASSERT_FALSE(rewritten[i] == 0 && rewritten[i + 1] == 0 && rewritten[i + 2] <= 2) << i;
    }
    Sps sps;
    ASSERT_TRUE(ParseSps(rewritten, sps));
    EXPECT_EQ(sps.levelIdc, 41u);
    EXPECT_EQ(sps.width, 1920);
    EXPECT_EQ(sps.height, 1080);
    EXPECT_EQ(sps.log2MaxFrameNum, original.log2MaxFrameNum);
    EXPECT_EQ(sps.pocType, original.pocType);
    EXPECT_EQ(sps.vui.numUnitsInTick, original.vui.numUnitsInTick);
    EXPECT_EQ(sps.vui.maxNumReorderFrames, original.vui.maxNumReorderFrames);
    EXPECT_EQ(sps.vui.maxDecFrameBuffering, original.vui.maxDecFrameBuffering);
    ASSERT_TRUE(sps.vui.nalHrd);
    ASSERT_EQ(sps.vui.nalHrd->cpbs.size(), 1u);
    EXPECT_EQ(sps.vui.nalHrd->cpbs[0].bitRateValueMinus1, 624999u);
    EXPECT_EQ(sps.vui.nalHrd->cpbs[0].cpbSizeValueMinus1, 1874999u);
    EXPECT_EQ(sps.vui.nalHrd->cpbRemovalDelayLength, 24u);

    // The timing SEI built for this SPS reads back field by field (ITU-T H.264, D.1.2, D.1.3).
    const std::vector<uint8_t> sei = BuildTimingSei(sps, true, 67500, {6, 4, 0});
    const std::vector<uint8_t> rbsp = UnescapeRbsp(sei);
    BitReader r(rbsp);
    EXPECT_EQ(r.bits(8), 6u);  // NAL header
    EXPECT_EQ(r.bits(8), 0u);  // buffering_period
    const uint32_t size = r.bits(8);
    EXPECT_EQ(r.ue(), sps.id);
    EXPECT_EQ(r.bits(24), 67500u);
    EXPECT_EQ(r.bits(24), 0u);
    r.skip(size * 8 - r.position() + 24);
    EXPECT_EQ(r.bits(8), 1u);  // pic_timing
    r.bits(8);
    EXPECT_EQ(r.bits(24), 6u);
    EXPECT_EQ(r.bits(24), 4u);
}

}  // namespace
}  // namespace tsmuxer
