#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The decoder that feeds the encoder an HDR (or BT.2020) video already brought to BT.709 SDR:
// ffmpeg decodes the source, converts the light to linear, the colours to BT.709, compresses
// the highlights into the SDR range and writes 8-bit 4:2:0 pictures as a YUV4MPEG stream on
// its standard output. Pure: the argument vector only.

struct ToneMapInput {
    std::string ffmpeg;  // the decoder program
    std::string source;
    // The source's transfer: "smpte2084" (PQ), "arib-std-b67" (HLG) or "bt709" (BT.2020
    // colours in SDR); "" for a film that is not tone-mapped, only decoded by its times into
    // a fixed rate (a variable-rate source).
    std::string transfer;
    int32_t width = 0;  // scaled to this size on the way; 0: the source's own
    int32_t height = 0;
    std::string framerate;  // "" : the source's rate; else the fixed rate written (a VFR source)
    std::string duration;   // "" or "HH:MM:SS.mmm": the pictures end there
    // A picture subtitle track of the source (PGS or VobSub) laid over the tone-mapped
    // pictures: its index among the source's subtitle tracks, -1 for none.
    int subtitle = -1;
    int threads = 1;
};

// The filter chain from the source's pictures to BT.709 SDR 8-bit 4:2:0.
std::string ToneMapFilter(const std::string& transfer, int32_t width, int32_t height);

// The filter graph with a picture subtitle track laid over the film: the track's pictures are
// stretched onto the film's own frame (a VobSub's DVD frame included), laid over the
// tone-mapped picture so that their colours stay as authored, and the result scaled.
std::string ToneMapOverlayGraph(const std::string& transfer, int32_t width, int32_t height,
                                int subtitle);

std::vector<std::string> ToneMapDecoderCommand(const ToneMapInput& in);

}  // namespace korvane
