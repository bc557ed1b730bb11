/*
 * Judges a video's facts against the console decoder's limits and plans the encode for those that
 * break them. The verdict and the plan are worked out separately from the same facts and share the
 * small helpers for bit depth, chroma, HDR and frame rate, so a changed limit reaches both. Facts
 * that were not reported are either read from the profile name or let through. Nothing is kept
 * between calls.
 */
#include "converter/driver/console_video_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace korvane {

namespace {

// The H.264 profiles the console's decoder takes; every other one ("high 10", "high 4:2:2",
// "high 4:4:4 predictive" ...) asks for more than it has.
constexpr std::array<std::string_view, 7> kH264Profiles = {
    "baseline",         "constrained baseline", "main", "extended", "high",
    "progressive high", "constrained high"};

// What the encoder decodes beyond H.264: the media report's codec ids of an MKV (container
// prefix removed) and the muxer's names of a recording's streams.
constexpr std::array<std::string_view, 10> kDecodable = {
    "mpegh/iso/hevc", "hevc",         "av1",          "vp9",   "vp8",
    "mpeg4/iso/asp",  "mpeg4/iso/sp", "mpeg4/iso/ap", "mpeg2", "mpeg-2"};

bool IsH264(const std::string& codec) {
    return codec == "mpeg4/iso/avc" || codec == "h264";
}

// A rate within rounding of a wanted one: the report prints 29.970, the listing 29.97.
bool Near(double fps, double wanted) {
    return std::fabs(fps - wanted) < 0.01;
}

// The frame rates an AVCHD tree holds.
bool IsAvchdRate(double fps) {
    for (double rate : {23.976, 24.0, 25.0, 29.97, 50.0, 59.94}) {
        if (Near(fps, rate)) {
            return true;
        }
    }
    return false;
}

// The AVCHD rates allowed at a picture height, lowest first, and how the encoder writes them.
struct AvchdRate {
    double fps;
    const char* text;
};
constexpr std::array<AvchdRate, 6> kAvchdRates = {{{23.976, "24000/1001"},
                                                   {24, "24"},
                                                   {25, "25"},
                                                   {29.97, "30000/1001"},
                                                   {50, "50"},
                                                   {59.94, "60000/1001"}}};

std::string AvchdRateFor(double fps, int32_t height) {
    const size_t allowed = height > 720 ? 4 : kAvchdRates.size();
    for (size_t i = 0; i < allowed; ++i) {
        // The table is walked from its lowest rate, so the first hit wins: 12 fps doubled is 24,
        // already within 0.2 % of 23.976, and gives "24000/1001".
        for (int times = 1; times <= 4; ++times) {
            // Within 0.2 %: 15 fps shown twice is 29.97 fps.
            if (std::fabs(kAvchdRates[i].fps - fps * times) < kAvchdRates[i].fps * 0.002) {
                return kAvchdRates[i].text;
            }
        }
    }
    for (size_t i = 0; i < allowed; ++i) {
        if (kAvchdRates[i].fps > fps) {
            return kAvchdRates[i].text;
        }
    }
    return kAvchdRates[allowed - 1].text;
}

std::string ProfileName(const std::string& profile) {
    return profile.substr(0, profile.find('@'));
}

// Rounds half the value and doubles it, so the result is even and at least 2: 803 becomes 804.
int Even(double value) {
    return std::max(2, static_cast<int>(std::lround(value / 2)) * 2);
}

bool IsPq(const std::string& transfer) {
    return transfer == "pq" || transfer.starts_with("smpte st 2084") || transfer == "smpte2084";
}

bool IsHlg(const std::string& transfer) {
    return transfer == "hlg" || transfer.starts_with("arib std-b67") || transfer == "arib-std-b67";
}

// BT.2020 colours count even when the transfer is neither PQ nor HLG.
bool IsHdr(const VideoFacts& v) {
    return IsPq(v.transfer) || IsHlg(v.transfer) || v.primaries == "bt.2020";
}

// A reported depth wins. Otherwise " 10" in the profile, as in "main 10", means 10 bits, and
// anything else counts as 8.
int BitDepth(const VideoFacts& v) {
    if (v.bitdepth > 0) {
        return v.bitdepth;
    }
    const std::string profile = ProfileName(v.profile);
    return profile.find(" 10") != std::string::npos ? 10 : 8;
}

bool Is420(const VideoFacts& v) {
    if (!v.chroma.empty()) {
        return v.chroma == "4:2:0";
    }
    const std::string profile = ProfileName(v.profile);
    return profile.find("4:2:2") == std::string::npos && profile.find("4:4:4") == std::string::npos;
}

// The rate above which a picture of this many lines is too fast for the decoder.
double RateLimit(int32_t height) {
    return height > 720 ? 30.0 : 60.0;
}

}  // namespace

bool IsDecodableVideo(const std::string& codec) {
    return IsH264(codec) ||
           std::find(kDecodable.begin(), kDecodable.end(), codec) != kDecodable.end();
}

CopyVerdict ConsoleCopyVerdict(const VideoFacts& v) {
    CopyVerdict verdict;
    // Each call replaces the reason before it, so the order of the tests below is the order of
    // precedence, the last being strongest.
    const auto fails = [&](const char* reason, std::string words) {
        verdict.reason = reason;
        verdict.words = std::move(words);
    };
    const bool mpeg2 = v.recording && (v.codec == "mpeg-2" || v.codec == "mpeg2");
    if (!IsH264(v.codec) && !mpeg2) {
        fails("CODEC", "Video Codec " + v.codec);
    }
    const std::string profile = ProfileName(v.profile);
    if (IsH264(v.codec) && !profile.empty() &&
        std::find(kH264Profiles.begin(), kH264Profiles.end(), profile) == kH264Profiles.end()) {
        fails("PROFILE", "Profile " + profile);
    }
    if (BitDepth(v) > 8) {
        fails("10BIT", std::to_string(BitDepth(v)) + "-bit Video");
    }
    if (!Is420(v)) {
        fails("CHROMA", "Chroma " + (v.chroma.empty() ? profile : v.chroma));
    }
    if (v.width > 1920 || v.height > 1080) {
        fails("SIZE", std::to_string(v.width) + "x" + std::to_string(v.height));
    }
    // The 0.01 absorbs rounding in the reported rate. An unreported 0 passes both tests, while 60
    // fps at 720 lines passes the first but fails for an AVCHD tree, which holds 59.94.
    if (v.fps > RateLimit(v.height) + 0.01 || (v.avchd && v.fps > 0 && !IsAvchdRate(v.fps))) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.3g", v.fps);
        fails("FPS", std::string(rate) + " fps");
    }
    if (IsHdr(v)) {
        fails("HDR", "HDR Video");
    }
    return verdict;
}

// The steps depend on each other: the fitted height sets the rate limit, and the limit may shrink
// the picture again or halve the rate before the AVCHD rate is chosen.
EncodePlan ConsoleEncodePlan(const VideoFacts& v) {
    EncodePlan plan;
    plan.to420 = BitDepth(v) > 8 || !Is420(v) || !IsH264(v.codec);
    plan.tonemap = IsHdr(v);
    if (plan.tonemap) {
        plan.tonemapfrom = IsPq(v.transfer)    ? "smpte2084"
                           : IsHlg(v.transfer) ? "arib-std-b67"
                                               : "bt709";
    }
    // Only shrinks, and reckons from the source's size each time, so a second call replaces the
    // first result instead of scaling it again. 3840x1600 has factors 0.5 and 0.675; the smaller
    // gives 1920x800.
    const auto fit = [&](double maxwidth, double maxheight) {
        const double factor = std::min(maxwidth / v.width, maxheight / v.height);
        if (factor < 1) {
            plan.width = Even(v.width * factor);
            plan.height = Even(v.height * factor);
        }
    };
    if (v.width > 0 && v.height > 0) {
        fit(1920, 1080);
    }
    const int32_t height = plan.height > 0 ? plan.height : v.height;
    // 3840x2160 was fitted to 1080 lines by now: at 50 fps it goes on to 1280x720, at 60 fps it
    // stays at 1080 lines with half the rate.
    if (v.fps > RateLimit(height) + 0.01) {
        if (height > 720 && (Near(v.fps, 50) || Near(v.fps, 59.94))) {
            fit(1280, 720);
        } else {
            plan.halfrate = true;
        }
    }
    // The halved rate is the one tested: 1080 lines at 60 fps give 30, which an AVCHD tree does
    // not hold, so 30000/1001 is written.
    const double rate = plan.halfrate ? v.fps / 2 : v.fps;
    if (v.avchd && rate > 0 && !IsAvchdRate(rate)) {
        plan.rate = AvchdRateFor(rate, plan.height > 0 ? plan.height : v.height);
    }
    return plan;
}

}  // namespace korvane
