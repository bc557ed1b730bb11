#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// What the console's video decoder takes, in one place: whether a source's video can be copied
// into the output as it is, and when not, what the encoder must make of it.

// The facts about a video the rules read, lower case as the media report or the muxer's
// listing gives them. An empty text or a 0 is "not reported" and passes.
struct VideoFacts {
    std::string codec;    // the job's `videotype`: "mpeg4/iso/avc", "mpegh/iso/hevc", "mpeg-2"...
    std::string profile;  // "high", "high 10", "main 10" ...; the level after "@" is ignored
    int bitdepth = 0;     // bits per sample
    std::string chroma;   // chroma subsampling, "4:2:0"
    int32_t width = 0;    // stored picture size in pixels
    int32_t height = 0;
    double fps = 0;          // frames per second
    std::string transfer;    // transfer characteristics: "pq", "hlg", "bt.709" ...
    std::string primaries;   // colour primaries: "bt.2020", "bt.709" ...
    bool recording = false;  // a TS recording: MPEG-2 is copied as well
    bool avchd = false;      // the output is an AVCHD tree, with its own frame rates
};

// Why a video cannot be copied. reason is what the Transcode column shows ("" when the video
// can be copied); words name it in the "Transcoding Required: ..." status.
struct CopyVerdict {
    std::string reason;  // "CODEC", "10BIT", "CHROMA", "PROFILE", "SIZE", "FPS" or "HDR"
    std::string words;
};

// Every rule the video breaks is tested in the order above; the last one found is the verdict,
// as the other transcode reasons, where a later rule overwrites an earlier one.
CopyVerdict ConsoleCopyVerdict(const VideoFacts& video);

// Whether the media tools name a codec the encoder can decode into something the console
// takes ("mpegh/iso/hevc", "av1", "vp9", "mpeg4/iso/asp" ...).
bool IsDecodableVideo(const std::string& codec);

// The picture the encoder writes for a video the console cannot take as it is.
struct EncodePlan {
    int32_t width = 0;  // scaled to this size; 0: the source's own
    int32_t height = 0;
    bool halfrate = false;  // every second frame is kept
    bool to420 = false;     // converted to 8-bit 4:2:0
    bool tonemap = false;   // HDR (PQ or HLG, or BT.2020) brought to BT.709 SDR
    // The source's transfer as the tone-mapping decoder names it: "smpte2084" (PQ),
    // "arib-std-b67" (HLG), or "bt709" for BT.2020 colours without HDR; "" without tonemap.
    std::string tonemapfrom;
    // For an AVCHD tree whose rate the format does not hold (30, 60, 15 ...): the rate the
    // encoder writes instead, as the encoder takes it ("30000/1001", "25" ...); "" otherwise.
    // Pictures are repeated or dropped to keep the film's length.
    std::string rate;
};

// Fits the picture into 1920x1080 keeping its shape (even sizes); above 30 fps at more than
// 720 lines 1280x720 at the source's rate when that is 50 or 59.94, else half the rate; at 720
// lines or fewer above 60 fps half the rate. For AVCHD a rate the format does not hold becomes
// one it does: the lowest one that is a whole multiple of it, else the lowest above it, else
// the highest allowed at that picture height.
EncodePlan ConsoleEncodePlan(const VideoFacts& video);

}  // namespace korvane
