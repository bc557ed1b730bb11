/*
 * Turns the decisions already taken for a job into the text that tells the muxer which streams to
 * take and from where. The text grows from top to bottom, and each section picks its own input
 * file. Video and audio are chosen independently, so a re-encoded picture can be muxed with sound
 * taken straight from the source.
 */
#include "converter/output/mux_description.h"

#include "common/text_helpers.h"
#include "converter/job/job_state.h"
#include "converter/output/output_plan.h"

namespace korvane {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

bool IsAvchd(const std::string& outputtype) {
    return outputtype == "1" || outputtype == "2";
}

}  // namespace

std::string BuildMuxDescription(const JobState& job, const OutputPlan& plan, const MuxInputs& in) {
    std::string text = "MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr " + plan.muxoptions;
    text += kCrLf;

    // Video.
    const std::string fps = ", fps=" + NormaliseFrameRate(job.framerate);
    if (!in.reencoded) {
        // Any source type other than "mpeg-2" is declared as AVC.
        if (job.videotype == "mpeg-2") {
            text += "V_MPEG-2, " + Quoted(in.source) + fps + ", track=" + job.videostream;
        } else {
            text += "V_MPEG4/ISO/AVC, " + Quoted(in.source) + fps +
                    ", level=4.1, insertSEI, contSPS, track=" + job.videostream;
        }
    } else if (in.codec == "MPEG-2") {
        // The codec is spelled in upper case here, unlike job.videotype above. job.videostream is
        // not used, as it numbers the source's tracks, not those of the encoder's file.
        text += "V_MPEG-2, " + Quoted(in.videofile) + fps + ", track=224";
    } else {
        text +=
            "V_MPEG4/ISO/AVC, " + Quoted(in.videofile) + fps + ", level=4.1, insertSEI, contSPS";
    }
    text += kCrLf;

    // Audio: from the source when the console takes it as it is, else the prepared file.
    const bool fromSource =
        job.audiotype == "ac3" ||
        (IsAvchd(in.outputtype) && job.audiotype == "dts" && job.useaudioext == "dts");
    // AC-3 comes from the source whatever useaudioext says. DTS also needs an AVCHD mode and
    // useaudioext "dts"; with output type "0" it comes from the prepared file.
    if (fromSource) {
        text += "A_" + ToUpper(job.audiotype) + ", " + Quoted(in.source) + plan.timeshift +
                ", track=" + job.audiostream;
    } else {
        text += "A_" + ToUpper(job.useaudioext) + ", " + Quoted(in.audiofile) + plan.timeshift;
    }
    text += kCrLf;

    // Subtitles, AVCHD only: a PGS track of the source as it is (the muxer draws a VobSub track
    // as PGS), or a text track drawn as PGS.
    if (IsAvchd(in.outputtype) && !job.substream.empty() &&
        (job.subtype == "hdmv/pgs" || job.subtype == "vobsub")) {
        text += "S_HDMV/PGS, " + Quoted(in.source) + ", track=" + job.substream +
                ", lang=" + ToLower(in.sublang) + kCrLf;
    } else if (IsAvchd(in.outputtype) && (!job.substream.empty() || !job.srtfile.empty())) {
        // Both dimensions must fit: 1280x720 is small, 960x800 is not. Large subtitles add 20 to
        // either size, so 40 becomes 60 and 60 becomes 80.
        const bool small = job.vwidth <= 1280 && job.vheight <= 720;
        const int size = (small ? 40 : 60) + (in.largesubs == "1" ? 20 : 0);
        // A chosen source track wins over a separate file. job.srtfile only opens this branch; the
        // path written is in.subtitlefile.
        const std::string path = job.substream.empty() ? in.subtitlefile : in.source;
        text += "S_TEXT/UTF8, \"" + path + "\",font-name=\"" + in.fontface +
                "\",font-size=" + std::to_string(size) +
                ",font-color=0x00FFFFFF,font-charset=1,bottom-offset=" +
                (in.overscan == "1" ? "64" : "32") +
                ",font-border=1,text-align=center,video-width=" + (small ? "1280" : "1920") +
                ",video-height=" + (small ? "720" : "1080") +
                ",fps=" + NormaliseFrameRate(job.framerate);
        if (job.subtype == "text/ass" || job.subtype == "text/ssa") {
            text += ",fonts-from=" + Quoted(in.source);  // the fonts the MKV carries for it
        }
        if (!job.substream.empty()) {
            text += ", track=" + job.substream;
        }
        text += ", lang=" + ToLower(in.sublang);
        text += kCrLf;
    }
    text += kCrLf;
    return text;
}

}  // namespace korvane
