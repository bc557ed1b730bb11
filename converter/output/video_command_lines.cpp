#include "converter/output/video_command_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "converter/job/tool_text.h"

namespace korvane {

namespace {

// Products are formed in 64 bits and clamped there, so no bit rate can wrap around.
int32_t Clamped(int64_t value, int32_t max) {
    int32_t num = static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
    return nobiggerthan(num, max);
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

int32_t nobiggerthan(int32_t& num, int32_t max) {
    if (max < num) {
        num = max;
    }
    return num;
}

std::string EncoderFrameRate(const std::string& framerate) {
    if (framerate == "23.976" || framerate == "24000/1001") {
        return "24000/1001";
    }
    if (framerate == "29.97" || framerate == "29.970" || framerate == "30000/1001") {
        return "30000/1001";
    }
    if (framerate == "59.94" || framerate == "59.940" || framerate == "60000/1001") {
        return "60000/1001";
    }
    return framerate;
}

std::string HalfFrameRate(const std::string& framerate) {
    const std::string rate = EncoderFrameRate(framerate);
    if (const size_t slash = rate.find('/'); slash != std::string::npos) {
        const double num = ValueOf(rate.substr(0, slash));
        const double den = ValueOf(rate.substr(slash + 1));
        if (std::fmod(num, 2) == 0) {
            return std::to_string(static_cast<int64_t>(num / 2)) + "/" +
                   std::to_string(static_cast<int64_t>(den));
        }
        return std::to_string(static_cast<int64_t>(num)) + "/" +
               std::to_string(static_cast<int64_t>(den * 2));
    }
    const double half = ValueOf(rate) / 2;
    if (half == std::floor(half)) {
        return std::to_string(static_cast<int64_t>(half));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", half);
    return text;
}

EncoderRates PlanEncoderRates(const EncoderSettings& s) {
    EncoderRates r;
    r.framerate = EncoderFrameRate(s.framerate);
    r.rateoptions = {"-noskip", "-mc", "0", "-ofps", r.framerate, "-fps", r.framerate};
    std::string filters;
    const auto add = [&filters](const std::string& filter) {
        filters += (filters.empty() ? "" : ",") + filter;
    };
    // A decoder that hands over pictures at the rate to write leaves the encoder nothing to
    // drop or repeat.
    const bool fixedrate = s.piped && (s.vfr || !s.outrate.empty());
    if (s.halfrate && !fixedrate && s.outrate.empty()) {
        // Every second frame is dropped before anything else; the source is read at its own
        // rate, so that its times (and the end position) stay as they are.
        add("framestep=2");
        r.rateoptions = {"-noskip", "-mc",      "0", "-ofps", HalfFrameRate(s.framerate),
                         "-fps",    r.framerate};
        r.framerate = HalfFrameRate(s.framerate);
    }
    if (!s.outrate.empty() && !fixedrate) {
        // Another rate than the source's (half of it included): the encoder repeats or drops
        // pictures to keep the film's length and its sync with the audio, so it must be
        // allowed to skip.
        r.rateoptions = {"-mc", "0", "-ofps", s.outrate, "-fps", EncoderFrameRate(s.framerate)};
        r.framerate = s.outrate;
    }
    if (!s.tonemap && !s.piped) {
        if (s.scaled && s.vwidth > 0 && s.vheight > 0) {
            add("scale=" + std::to_string(s.vwidth) + ":" + std::to_string(s.vheight));
        }
        if (s.to420 || s.scaled) {
            add("format=i420");
        }
    }
    if (!filters.empty()) {
        r.consolefilters = {"-vf-pre", filters};
    }
    r.bt709 = s.scaled || s.halfrate || s.to420 || s.tonemap;
    r.vbitrate = s.vbitrate;
    r.xvbitrate = s.xvbitrate;
    if (fixedrate) {
        // The decoder hands the encoder pictures at one fixed rate, repeated or dropped by
        // their times (VideoTranscode): the nearest rate the console takes, the tree's rate
        // for an AVCHD output, half of it where the console wants half.
        r.framerate = !s.outrate.empty() ? s.outrate
                      : s.halfrate       ? HalfFrameRate(s.framerate)
                                         : EncoderFrameRate(s.framerate);
        r.rateoptions = {"-noskip", "-mc", "0", "-ofps", r.framerate, "-fps", r.framerate};
    }

    if (r.xvbitrate > 0) {
        r.vbitrate = r.xvbitrate;
    }
    if (r.vbitrate == 0) {
        r.vbitrate = s.mibitrate;
    }
    if (r.vbitrate == 0) {
        r.vbitrate = 10000;
    }
    const std::string control =
        s.codec == "x264 High Bitrate" ? "crf=1" : "bitrate=" + std::to_string(r.vbitrate);
    r.x264prefix = control;
    return r;
}

namespace {

// mencoder reads a vbitrate of 16000 or less as kbit/s, not bit/s: a source analysed at a few
// kbit/s (a still picture, a slide show) would ask for a target far above its own maximum, and
// the encoder refuses to start. No film is encoded below this rate.
constexpr int32_t kLowestSourceRate = 100;  // kbit/s

}  // namespace

Mpeg2Rates Mpeg2RatesFor(int32_t vbitrate) {
    vbitrate = std::max(vbitrate, kLowestSourceRate);
    Mpeg2Rates m;
    m.minrate = Clamped(static_cast<int64_t>(std::floor(vbitrate * 0.8)), 24000);
    m.maxrate = Clamped(int64_t{vbitrate} * 5, 40000);
    m.target = Clamped(static_cast<int64_t>(std::floor(vbitrate * 1.5)) * 1000, 24000000);
    return m;
}

int32_t XvidTargetFor(int32_t vbitrate) {
    vbitrate = std::max(vbitrate, kLowestSourceRate);
    return Clamped(int64_t{vbitrate} * 2000, 24000000);
}

std::vector<std::string> OptionWords(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        const size_t blank = text.find(' ', start);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

std::string JoinedCommand(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) {
            text += ' ';
        }
        text += arg;
    }
    return text;
}

std::vector<std::string> EncoderCommand(const EncoderCommandInput& in) {
    const std::string threads = std::to_string(in.threads);
    const std::string decoder = "threads=" + std::to_string(in.decoderthreads);
    const EncoderRates& r = in.rates;
    // Quiet but for errors, which go to standard error: a failed run says why.
    std::vector<std::string> args = {in.mencoder, "-noconfig", "all", "-msglevel",
                                     "all=1:statusline=5"};

    if (in.codec == "MPEG-2") {
        const Mpeg2Rates m = Mpeg2RatesFor(r.vbitrate);
        args = Concat(
            args, {"-nosound", "-of", "mpeg", "-mpegopts", "format=mpeg2", "-o", in.output, "-ovc",
                   "lavc", "-lavcopts",
                   "vcodec=mpeg2video:vrc_buf_size=1835:vrc_minrate=" + std::to_string(m.minrate) +
                       ":vrc_maxrate=" + std::to_string(m.maxrate) +
                       ":vbitrate=" + std::to_string(m.target) + ":keyint=250:threads=" + threads +
                       (r.bt709 ? ":o=color_primaries=bt709,color_trc=bt709,colorspace=bt709" : ""),
                   "-lavdopts", decoder});
    } else if (in.codec.compare(0, 4, "x264") == 0) {
        args = Concat(
            args, {"-nosound", "-of", "rawvideo", "-o", in.output, "-ovc", "x264", "-x264encopts",
                   r.x264prefix +
                       ":frameref=1:bframes=16:b_pyramid=none:weight_b:me=dia:subq=5:"
                       "ip_factor=1.1:pb_factor=1.1:direct_pred=auto:nopsnr:nossim:"
                       "level_idc=41:vbv_maxrate=40000:vbv_bufsize=40000:threads=0" +
                       (r.bt709 ? ":colorprim=bt709:transfer=bt709:colormatrix=bt709" : ""),
                   "-lavdopts", decoder});
    } else {
        // XviD: the audio goes into the AVI as it is, written by mencoder's own AVI writer:
        // libavformat's, behind "-of lavf", rejects copied AC3 frames whose times it takes for
        // out of order, and the sound ends seconds into the film.
        if (in.audiotype == "ac3" && in.piped) {
            args = Concat(args, {"-audiofile", in.source, "-aid", std::to_string(in.audioid),
                                 "-oac", "copy"});
        } else if (in.audiotype == "ac3") {
            args = Concat(args, {"-aid", std::to_string(in.audioid), "-oac", "copy"});
        } else {
            args = Concat(args, {"-audiofile", in.audiofile, "-oac", "copy"});
        }
        const Mpeg2Rates m = Mpeg2RatesFor(r.vbitrate);
        args = Concat(
            args, {"-of", "avi", "-o", in.output, "-ovc", "lavc", "-lavcopts",
                   "vcodec=mpeg4:vrc_buf_size=1835:vrc_minrate=" + std::to_string(m.minrate) +
                       ":vrc_maxrate=40000:vbitrate=" + std::to_string(XvidTargetFor(r.vbitrate)) +
                       ":autoaspect:threads=" + threads,
                   "-lavdopts", decoder, "-ffourcc", "XVID"});
    }
    args = Concat(args, r.rateoptions);
    args = Concat(args, in.subtitleoptions);
    args = Concat(args, r.consolefilters);
    args = Concat(args, OptionWords(in.mendpos));
    if (in.piped) {
        return Concat(args, {"-demuxer", "y4m", "-"});
    }
    args.push_back(in.source);
    return args;
}

}  // namespace korvane
