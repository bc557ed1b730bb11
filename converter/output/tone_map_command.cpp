#include "converter/output/tone_map_command.h"

namespace korvane {

std::string ToneMapFilter(const std::string& transfer, int32_t width, int32_t height) {
    if (transfer.empty()) {
        // No light to convert: the pictures only sized and brought to 8-bit 4:2:0.
        return (width > 0 && height > 0
                    ? "scale=" + std::to_string(width) + ":" + std::to_string(height) + ","
                    : std::string()) +
               "format=yuv420p";
    }
    const std::string size = width > 0 && height > 0
                                 ? ":w=" + std::to_string(width) + ":h=" + std::to_string(height)
                                 : "";
    // The source is read as BT.2020 whatever its frames say: the media report found it so, and
    // a stream without colour tags would otherwise be taken for BT.709. Light is made linear
    // with 100 cd/m2 as SDR white, the colours moved into BT.709 in floating point, then the
    // highlights compressed: "mobius" keeps every value below 30 % of SDR white as it is (mid
    // greys and skin keep their level) and bends the brighter ones under the peak.
    std::string chain = "zscale=tin=" + transfer +
                        ":min=bt2020nc:pin=bt2020:rin=tv:t=linear:npl=100,format=gbrpf32le,"
                        "zscale=p=bt709,";
    if (transfer != "bt709") {
        chain += "tonemap=mobius:desat=0,";
    }
    return chain + "zscale=t=bt709:m=bt709:r=tv" + size + ",format=yuv420p";
}

std::string ToneMapOverlayGraph(const std::string& transfer, int32_t width, int32_t height,
                                int subtitle) {
    const std::string track = "[0:s:" + std::to_string(subtitle) + "]";
    std::string graph = "[0:v:0]" + ToneMapFilter(transfer, 0, 0) + "[film];" + track +
                        "[film]scale2ref=w=main_w:h=main_h[subs][ref];"
                        "[ref][subs]overlay=eof_action=pass:format=yuv420";
    if (width > 0 && height > 0) {
        graph += ",scale=" + std::to_string(width) + ":" + std::to_string(height);
    }
    return graph + ",format=yuv420p[out]";
}

std::vector<std::string> ToneMapDecoderCommand(const ToneMapInput& in) {
    std::vector<std::string> args{in.ffmpeg,
                                  "-nostdin",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-threads",
                                  std::to_string(in.threads),
                                  "-i",
                                  in.source};
    if (in.subtitle >= 0) {
        args.insert(args.end(), {"-filter_complex",
                                 ToneMapOverlayGraph(in.transfer, in.width, in.height, in.subtitle),
                                 "-map", "[out]"});
    } else {
        args.insert(args.end(),
                    {"-map", "0:v:0", "-vf", ToneMapFilter(in.transfer, in.width, in.height)});
    }
    if (!in.framerate.empty()) {
        // Pictures repeated or dropped by their times: the fixed rate keeps the film's length.
        args.insert(args.end(), {"-fps_mode", "cfr", "-r", in.framerate});
    }
    if (!in.duration.empty()) {
        args.insert(args.end(), {"-t", in.duration});
    }
    args.insert(args.end(), {"-f", "yuv4mpegpipe", "-"});
    return args;
}

}  // namespace korvane
