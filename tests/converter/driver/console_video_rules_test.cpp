// The console's video rules: which videos are copied, the reason for the others, and what the
// encoder makes of them.

#include "converter/driver/console_video_rules.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// An H.264 video whose codec, profile, depth and chroma the rules accept, so a reason comes from
// the size and rate passed in or from a field changed afterwards. Texts are in lower case, as the
// report and listing readers deliver them. Transfer, primaries and the flags keep the defaults of
// VideoFacts.
VideoFacts H264(int32_t width, int32_t height, double fps) {
    VideoFacts v;
    v.codec = "mpeg4/iso/avc";
    v.profile = "high@l4.1";
    v.bitdepth = 8;
    v.chroma = "4:2:0";
    v.width = width;
    v.height = height;
    v.fps = fps;
    return v;
}

TEST(ConsoleVideoRules, CopyOrReason) {
    struct Case {
        std::string name;
        VideoFacts video;
        std::string reason;
        std::string words;
    };
    // Takes the facts by value, so the shared base stays unchanged and a case shows just the
    // fields in which it differs.
    const auto with = [](VideoFacts v, auto change) {
        change(v);
        return v;
    };
    const VideoFacts hd = H264(1920, 1080, 23.976);
    const Case cases[] = {
        {"1080p23.976 High is copied", hd, "", ""},
        {"1080p29.97 is copied", H264(1920, 1080, 29.97), "", ""},
        {"720p59.94 is copied", H264(1280, 720, 59.94), "", ""},
        {"720p50 is copied", H264(1280, 720, 50), "", ""},
        {"an unreported depth, chroma and profile pass", H264(1920, 1080, 25), "", ""},
        {"main profile", with(hd, [](VideoFacts& v) { v.profile = "main@l3"; }), "", ""},
        {"SDR BT.709", with(hd, [](VideoFacts& v) { v.transfer = "bt.709"; }), "", ""},
        {"HEVC",
         with(hd,
              [](VideoFacts& v) {
                  v.codec = "mpegh/iso/hevc";
                  v.profile = "main";
              }),
         "CODEC", "Video Codec mpegh/iso/hevc"},
        {"AV1",
         with(hd,
              [](VideoFacts& v) {
                  v.codec = "av1";
                  v.profile = "";
              }),
         "CODEC", "Video Codec av1"},
        {"VP9",
         with(hd,
              [](VideoFacts& v) {
                  v.codec = "vp9";
                  v.profile = "";
              }),
         "CODEC", "Video Codec vp9"},
        {"MPEG-4 ASP",
         with(hd,
              [](VideoFacts& v) {
                  v.codec = "mpeg4/iso/asp";
                  v.profile = "";
              }),
         "CODEC", "Video Codec mpeg4/iso/asp"},
        {"MPEG-2 in an MKV",
         with(hd,
              [](VideoFacts& v) {
                  v.codec = "mpeg2";
                  v.profile = "";
              }),
         "CODEC", "Video Codec mpeg2"},
        {"MPEG-2 recording is copied",
         with(hd,
              [](VideoFacts& v) {
                  // Two things differ from the MKV case before: the listing's spelling mpeg-2 and
                  // the recording flag. With them the expected verdict turns from CODEC to a copy.
                  v.codec = "mpeg-2";
                  v.profile = "main";
                  v.recording = true;
              }),
         "", ""},
        {"High 10 reported with its depth",
         with(hd,
              [](VideoFacts& v) {
                  v.profile = "high 10@l4.1";
                  v.bitdepth = 10;
              }),
         "10BIT", "10-bit Video"},
        {"High 10 from a listing's profile alone",
         with(hd,
              [](VideoFacts& v) {
                  // The level has no l here, as in the muxer's listing, and a depth of 0 stands
                  // for not reported. The 10 bits can then be found in the profile name alone, and
                  // the words must be the same as with a reported depth.
                  v.profile = "high 10@4.1";
                  v.bitdepth = 0;
              }),
         "10BIT", "10-bit Video"},
        {"High 4:2:2 8-bit",
         with(hd,
              [](VideoFacts& v) {
                  // This profile is above High as well, yet CHROMA is expected and not PROFILE.
                  // The next case stays at 4:2:0 and 8 bits, which leaves the profile as the one
                  // fault; its words drop the level after the @.
                  v.profile = "high 4:2:2@l4.1";
                  v.chroma = "4:2:2";
              }),
         "CHROMA", "Chroma 4:2:2"},
        {"a profile above High in 8-bit 4:2:0",
         with(hd, [](VideoFacts& v) { v.profile = "high 4:4:4 predictive@l4"; }), "PROFILE",
         "Profile high 4:4:4 predictive"},
        {"3840x2160", H264(3840, 2160, 23.976), "SIZE", "3840x2160"},
        {"1920x1088 is too tall", H264(1920, 1088, 25), "SIZE", "1920x1088"},
        {"1080p59.94", H264(1920, 1080, 59.94), "FPS", "59.9 fps"},
        {"1080p30 passes", H264(1920, 1080, 30), "", ""},
        {"720p120", H264(1280, 720, 120), "FPS", "120 fps"},
        {"HDR10: PQ", with(hd, [](VideoFacts& v) { v.transfer = "pq"; }), "HDR", "HDR Video"},
        {"HLG", with(hd, [](VideoFacts& v) { v.transfer = "hlg"; }), "HDR", "HDR Video"},
        {"BT.2020 primaries", with(hd, [](VideoFacts& v) { v.primaries = "bt.2020"; }), "HDR",
         "HDR Video"},
        {"several: the last rule found wins",
         with(H264(3840, 2160, 59.94),
              [](VideoFacts& v) {
                  // Codec, depth, size, rate and transfer break a rule at once, but a verdict
                  // holds a single reason. A change in the order of the rules shows up here and in
                  // the next case: FPS must override SIZE and 10BIT, and HDR must override FPS.
                  v.codec = "mpegh/iso/hevc";
                  v.bitdepth = 10;
                  v.transfer = "pq";
              }),
         "HDR", "HDR Video"},
        {"4K 10-bit without HDR: the frame rate is last",
         with(H264(3840, 2160, 50), [](VideoFacts& v) { v.bitdepth = 10; }), "FPS", "50 fps"},
        {"AVCHD takes 25",
         with(hd,
              [](VideoFacts& v) {
                  v.avchd = true;
                  v.fps = 25;
              }),
         "", ""},
        {"AVCHD does not take 30",
         with(hd,
              [](VideoFacts& v) {
                  // The exact 30 is refused although the format holds 29.97, so the rate check
                  // must tell apart two values that differ by 0.03. Without the flag the same 30
                  // is copied, as the last case shows.
                  v.avchd = true;
                  v.fps = 30;
              }),
         "FPS", "30 fps"},
        {"AVCHD does not take 15", with(H264(1280, 720, 15), [](VideoFacts& v) { v.avchd = true; }),
         "FPS", "15 fps"},
        {"a file takes 30", with(hd, [](VideoFacts& v) { v.fps = 30; }), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reason is a short key, the words are the text with the value found: 59.94 becomes
        // "59.9 fps", while 120 and 50 are written without a decimal.
        const CopyVerdict verdict = ConsoleCopyVerdict(c.video);
        EXPECT_EQ(verdict.reason, c.reason);
        EXPECT_EQ(verdict.words, c.words);
    }
}

TEST(ConsoleVideoRules, EncodePlan) {
    struct Case {
        std::string name;
        VideoFacts video;
        // Zero in both means that the picture keeps its size; a plan gives numbers only when it
        // scales.
        int32_t width, height;
        bool halfrate, to420, tonemap;
        std::string tonemapfrom{};  // how the tone-mapping decoder names the source's transfer
    };
    VideoFacts hevc10 = H264(1920, 1080, 23.976);
    hevc10.codec = "mpegh/iso/hevc";
    hevc10.bitdepth = 10;
    VideoFacts hdr = hevc10;
    hdr.transfer = "pq";
    hdr.primaries = "bt.2020";
    VideoFacts hlg = hevc10;
    hlg.transfer = "hlg";
    hlg.primaries = "bt.2020";
    VideoFacts wide = hevc10;  // BT.2020 colours without an HDR transfer
    // This transfer alone calls for no tone mapping; the primaries do. The decoder is told bt709,
    // its own spelling of bt.709, just as pq becomes smpte2084 and hlg becomes arib-std-b67.
    wide.transfer = "bt.709";
    wide.primaries = "bt.2020";
    VideoFacts scope = H264(3840, 1600, 23.976);
    // The height sets the scale here: 2000 x 1080 / 1126 is 1918.3, which becomes the even 1918.
    // Scaling by the width, 1920 / 2000, would give a height of 1080.96, over the limit. 4:2:0
    // chroma needs even sizes.
    VideoFacts odd = H264(2000, 1126, 25);
    // A 1080-line picture above 30 fps has two ways out: 60 is halved to 30 and keeps the size,
    // while 59.94 and 50 keep their rate and go down to 720p. At 720p a rate that is still too
    // high is halved, so 119.88 becomes 59.94.
    const Case cases[] = {
        {"a 1080p H.264 stays as it is", H264(1920, 1080, 25), 0, 0, false, false, false},
        {"10-bit HEVC: only the depth", hevc10, 0, 0, false, true, false},
        {"HDR is tone-mapped", hdr, 0, 0, false, true, true, "smpte2084"},
        {"HLG is tone-mapped", hlg, 0, 0, false, true, true, "arib-std-b67"},
        {"BT.2020 colours are tone-mapped", wide, 0, 0, false, true, true, "bt709"},
        {"4K to 1080p", H264(3840, 2160, 23.976), 1920, 1080, false, false, false},
        {"scope 4K keeps its shape", scope, 1920, 800, false, false, false},
        {"sizes are even", odd, 1918, 1080, false, false, false},
        {"1080p59.94 becomes 720p59.94", H264(1920, 1080, 59.94), 1280, 720, false, false, false},
        {"4K50 becomes 720p50", H264(3840, 2160, 50), 1280, 720, false, false, false},
        {"1080p60 keeps its size at half the rate", H264(1920, 1080, 60), 0, 0, true, false, false},
        {"4K60 at 1080p and 30", H264(3840, 2160, 60), 1920, 1080, true, false, false},
        {"720p119.88 at half the rate", H264(1280, 720, 119.88), 0, 0, true, false, false},
        {"720p59.94 as it is", H264(1280, 720, 59.94), 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodePlan plan = ConsoleEncodePlan(c.video);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.halfrate, c.halfrate);
        EXPECT_EQ(plan.to420, c.to420);
        EXPECT_EQ(plan.tonemap, c.tonemap);
        EXPECT_EQ(plan.tonemapfrom, c.tonemapfrom);
    }
}

// The rate an AVCHD tree gets from a source whose rate the format does not hold; a rate it
// holds is kept ("").
TEST(ConsoleVideoRules, AvchdRates) {
    struct Case {
        std::string name;
        VideoFacts video;
        std::string rate;
    };
    const auto avchd = [](VideoFacts v) {
        v.avchd = true;
        return v;
    };
    const Case cases[] = {
        {"1080p30 becomes 29.97", avchd(H264(1920, 1080, 30)), "30000/1001"},
        {"720p60 becomes 59.94", avchd(H264(1280, 720, 60)), "60000/1001"},
        {"1080p60 at half the rate becomes 29.97", avchd(H264(1920, 1080, 60)), "30000/1001"},
        {"15 fps is shown twice", avchd(H264(1920, 1080, 15)), "30000/1001"},
        {"12.5 fps is shown twice", avchd(H264(1280, 720, 12.5)), "25"},
        {"10 fps three times", avchd(H264(640, 480, 10)), "30000/1001"},
        {"20 fps at 1080: the next rate up", avchd(H264(1920, 1080, 20)), "24000/1001"},
        {"20 fps at 720 three times", avchd(H264(1280, 720, 20)), "60000/1001"},
        {"48 fps at 720: the next rate up", avchd(H264(1280, 720, 48)), "50"},
        {"30 fps at 720 becomes 29.97", avchd(H264(1280, 720, 30)), "30000/1001"},
        {"23.976 is kept", avchd(H264(1920, 1080, 23.976)), ""},
        {"25 is kept", avchd(H264(1920, 1080, 25)), ""},
        {"1080p50 at 720p50 is kept", avchd(H264(1920, 1080, 50)), ""},
        {"a TS file keeps 30", H264(1920, 1080, 30), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleEncodePlan(c.video).rate, c.rate);
    }
}

}  // namespace
}  // namespace korvane
