#include "converter/driver/transcode_decision.h"

#include <array>
#include <cmath>
#include <string_view>

#include "converter/driver/source_listings.h"
#include "converter/driver/stream_choice.h"

namespace korvane {

namespace {

constexpr std::array<std::string_view, 6> kVideoCodecs = {"mpeg4/iso/avc", "ms/vfw/fourcc", "h264",
                                                          "xvid",          "divx",          "dx50"};
constexpr std::array<std::string_view, 4> kSubtitleFormats = {"", "text/utf8", "text/ass",
                                                              "text/ssa"};

template <size_t N>
bool OneOf(const std::string& text, const std::array<std::string_view, N>& names) {
    for (std::string_view name : names) {
        if (text == name) {
            return true;
        }
    }
    return false;
}

// H.264 level 4.1 (ITU-T H.264, Table A-1): a decoded picture buffer of 12288 KiB, that is
// 32768 macroblocks of 384 bytes in 4:2:0, or 8388608 pixels summed over the stored frames.
constexpr double kLevel41Samples = 8388608;
constexpr double kLevel41Bytes = 12582912;
constexpr int16_t kDefaultX264Core = 58;

// The x264 core version from a writing library such as "x264 - core 79 r1342 ...": the fourth
// space-separated word.
int16_t X264CoreOf(const std::string& writinglibrary) {
    if (!writinglibrary.starts_with("x264")) {
        return kDefaultX264Core;
    }
    size_t start = 0;
    for (int word = 1; word < 4; ++word) {
        const size_t space = writinglibrary.find(' ', start);
        if (space == std::string::npos) {
            return kDefaultX264Core;
        }
        start = space + 1;
    }
    const std::string fourth =
        writinglibrary.substr(start, writinglibrary.find(' ', start) - start);
    return IsNumber(fourth) ? ToInt16(WholePartOf(fourth)) : kDefaultX264Core;
}

struct X264Settings {
    int16_t ref = 0;
    int16_t bframes = 0;
    int16_t bpyramid = 0;
};

// Reads "name=value" items of x264's encoding settings, separated by " / ". The bit rate goes
// straight to `xvbitrate`, where a later re-encode picks it up.
X264Settings ReadEncodingSettings(const std::string& settings, JobState& job) {
    X264Settings result;
    constexpr std::string_view kSeparator = " / ";
    size_t start = 0;
    while (start <= settings.size()) {
        size_t end = settings.find(kSeparator, start);
        if (end == std::string::npos) {
            end = settings.size();
        }
        const std::string item = settings.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            const std::string name = item.substr(0, equals);
            const std::string value = item.substr(equals + 1);
            if (name == "ref") {
                result.ref = ToInt16(WholePartOf(value));
            } else if (name == "bframes") {
                result.bframes = ToInt16(WholePartOf(value));
            } else if (name == "b_pyramid") {
                result.bpyramid = ToInt16(WholePartOf(value));
            } else if (name == "bitrate") {
                job.xvbitrate = ToInt32(WholePartOf(value));
            }
        }
        start = end + kSeparator.size();
    }
    return result;
}

}  // namespace

std::string CheckStreams(JobState& job, const DecisionInputs& inputs, const ReportFacts& facts) {
    if (job.audchannels > 6) {
        job.audchannels = 6;
    }
    // Subtitles in the language the audio already speaks are not wanted, unless the user asks
    // for them always.
    if (inputs.sublang == facts.audiolang && !job.substream.empty() &&
        inputs.alwaysencodesubs != "1") {
        job.substream.clear();
        job.subtype.clear();
    }
    // A single output file can only carry subtitles burned into the picture.
    if (inputs.outputtype == "0" && (!job.substream.empty() || !job.srtfile.empty())) {
        job.cmode = "always";
        job.tcreason = "SUB";
    }
    if (!job.srtfile.empty()) {
        job.substream.clear();
    }
    if (job.videostream.empty()) {
        return "No valid video track found!";
    }
    if (job.audiostream.empty()) {
        return "No valid audio track found!";
    }
    if (!OneOf(job.videotype, kVideoCodecs) && !IsDecodableVideo(job.videotype)) {
        return "Unsupported Video Codec: " + ToUpper(job.videotype);
    }
    if (!IsSupportedAudio(job.audiotype, true)) {
        return "Unsupported Audio Codec: " + ToUpper(job.audiotype);
    }
    if (job.audiotype.starts_with("aac/")) {
        job.audiotype = "aac";
    }
    // Pictures are burnt in or go into the disc trees.
    if (!OneOf(job.subtype, kSubtitleFormats) &&
        !UsableBitmapSubtitle(job.subtype, inputs.outputtype)) {
        return "Unsupported Subtitle Format: " + ToUpper(job.subtype);
    }
    return {};
}

std::string ListedTracks(const std::string& listing) {
    std::string tracklist;
    std::string previous;
    bool undetected = false;
    for (const ListingLine& line : ReadListingLines(listing)) {
        if (line.key == "track id") {
            if (!undetected) {
                tracklist += "|" + previous + "|";
            }
            previous = line.value;
            undetected = false;
        } else if (line.key == "can't detect stream type" ||
                   (line.key == "stream id" && line.value == "a_eac3")) {
            // The listing names E-AC3 for recordings, but the muxer cannot carry it.
            undetected = true;
        }
    }
    return tracklist;
}

std::string DecideTranscode(JobState& job, const ReportFacts& facts, std::string& fpsopts) {
    const int16_t x264core = X264CoreOf(facts.writinglibrary);

    // A 29.97 stream that the report says was originally slower is a variable-frame-rate
    // source; the audio must then be decoded at the original rate too.
    fpsopts.clear();
    if (!job.oframerate.empty() && !job.framerate.empty() && ValueOf(job.framerate) == 29.97 &&
        ValueOf(job.oframerate) > 23.976 && ValueOf(job.oframerate) < 29.97 &&
        job.videotype != "xvid") {
        job.vfr = true;
        fpsopts = " -ofps " + job.oframerate + " -fps " + job.oframerate;
    }

    if (facts.mindur > 0) {
        job.mendpos = " -endpos " + FormatTimecode(facts.mindur);
    }

    // The decoder-buffer check from the reported reference frames. A picture of no area needs
    // no buffer and passes, as it does in the check from the encoding settings below.
    if (job.refframes > 0) {
        const double area = static_cast<double>(job.vheight) * job.vwidth;
        if (area <= 0 || kLevel41Samples / area >= job.refframes) {
            job.nompeg2 = true;
        } else {
            job.tcreason = "REF";
            job.needstc = true;
        }
    }

    // The same check from x264's own settings, for a report without reference frames. The
    // settings are read whatever decided above, for their bit rate.
    if (!facts.encodingsettings.empty()) {
        const X264Settings s = ReadEncodingSettings(facts.encodingsettings, job);
        const int16_t pyramid = s.bpyramid > 0 ? 2 : (s.bframes > 0 ? 1 : 0);
        // Cores before 58 kept the pyramid's frames on top of the reference frames.
        const int16_t frames =
            x264core >= 58 ? MinOf(16, MaxOf(s.ref, ToInt16(pyramid + 1.0)))
                           : MinOf(16, ToInt16(static_cast<double>(s.ref) + pyramid + s.bpyramid));
        const double buffer = RoundDown((job.vwidth + 15.0) / 16) *
                              RoundDown((job.vheight + 15.0) / 16) * 384 * frames;
        if (job.refframes <= 0) {
            if (buffer <= kLevel41Bytes) {
                job.nompeg2 = true;
            } else {
                job.needstc = true;
                job.tcreason = "REF";
            }
        }
    }

    if (job.cmode == "always") {
        job.nompeg2 = false;
        if (job.tcreason.empty()) {
            job.tcreason = "CFG";
        }
    } else if (job.cmode == "never") {
        job.nompeg2 = true;
    }

    if (job.cmode == "never" && job.needstc) {
        return "Transcoding Required: Not L4.1 Compliant";
    }
    return {};
}

VideoFacts ReportedVideo(const JobState& job, const ReportFacts& facts, bool avchd) {
    VideoFacts video;
    video.codec = job.videotype;
    video.profile = facts.profile;
    video.bitdepth = IsNumber(facts.bitdepth) ? ToInt16(WholePartOf(facts.bitdepth)) : 0;
    video.chroma = facts.chroma;
    video.width = job.vwidth;
    video.height = job.vheight;
    video.fps = ValueOf(job.framerate);
    video.transfer = facts.transfer;
    video.primaries = facts.primaries;
    video.avchd = avchd;
    return video;
}

std::string ApplyConsoleVideoRules(JobState& job, const VideoFacts& video) {
    // XviD and DivX through VfW: re-encoded, or copied into an AVI, as they always were.
    if (OneOf(job.videotype,
              std::array<std::string_view, 4>{"ms/vfw/fourcc", "xvid", "divx", "dx50"})) {
        return {};
    }
    const CopyVerdict verdict = ConsoleCopyVerdict(video);
    if (!verdict.reason.empty()) {
        if (job.cmode == "never") {
            return "Transcoding Required: " + verdict.words;
        }
        if (video.recording) {
            job.cmode = "always";
        }
        job.nompeg2 = false;
        job.needstc = true;
        job.tcreason = verdict.reason;
    }
    const EncodePlan plan = ConsoleEncodePlan(video);
    if (plan.width > 0 && plan.height > 0) {
        job.vscaled = true;
        job.vwidth = plan.width;
        job.vheight = plan.height;
    }
    job.vhalfrate = plan.halfrate;
    job.v420 = plan.to420;
    job.vtonemap = plan.tonemap;
    job.vtonemapfrom = plan.tonemapfrom;
    job.vrate = plan.rate;
    return {};
}

void ApplyResolutionAndFrameRateRules(JobState& job, const std::string& outputtype) {
    if (job.cmode == "never") {
        return;
    }
    if ((outputtype == "1" || outputtype == "2") && (job.vheight < 584 || job.vwidth < 1280)) {
        job.tcreason = "RES";
        job.nompeg2 = false;
    }
    if (job.vfr) {
        job.tcreason = "VFR";
        job.nompeg2 = false;
    }
}

void NameTranscodeReason(JobState& job) {
    if (!job.nompeg2 && job.tcreason.empty()) {
        job.tcreason = "Unsupported";
    }
}

std::string TranscodeColumn(const JobState& job) {
    if (job.nompeg2) {
        return "No";
    }
    return "Yes (" + (job.tcreason.empty() ? std::string("Unsupported") : job.tcreason) + ")";
}

}  // namespace korvane
