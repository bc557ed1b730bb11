#include "converter/driver/stream_choice.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "converter/driver/audio_codecs.h"

namespace korvane {

namespace {

// The codec name after a two-character container prefix ("a_", "v_", "s_").
std::string WithoutPrefix(const std::string& codecid) {
    return codecid.size() > 2 ? codecid.substr(2) : std::string();
}

std::string WithoutLeading(const std::string& text, std::string_view prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

bool IsSupportedAudio(const std::string& codec, bool lenient) {
    if (codec == "aac" || codec == "dts" || codec == "ac3" || codec.starts_with("aac/")) {
        return true;
    }
    return lenient && IsConvertedAudio(codec);
}

bool IsBitmapSubtitle(const std::string& subtype) {
    return subtype == "hdmv/pgs" || subtype == "vobsub";
}

bool UsableBitmapSubtitle(const std::string& subtype, const std::string& outputtype) {
    if (!IsBitmapSubtitle(subtype)) {
        return false;
    }
    if (outputtype == "0") {
        return true;
    }
    return outputtype == "1" || outputtype == "2";
}

void OfferBlock(const ReportBlock& block, const StreamPrefs& prefs, JobState& job,
                ReportFacts& facts) {
    if (job.videostream.empty() && block.section == "video") {
        job.videotype = WithoutLeading(block.codecid, "v_");
        job.videostream = block.id;
        job.framerate = block.framerate;
        job.vbitrate = ToInt32(std::floor(ValueOf(block.bitrate) / 1000));
        job.vheight = ToInt32(WholePartOf(block.height));
        job.vwidth = ToInt32(WholePartOf(block.width));
        return;
    }

    if (block.section == "audio") {
        const bool chosen = !job.audiostream.empty();
        const std::string codec = WithoutPrefix(block.codecid);
        // A track in the wanted language that the chain can convert is kept over any track
        // in another language.
        const bool keepWanted = facts.audiolang == prefs.audlang &&
                                block.language != prefs.audlang &&
                                IsSupportedAudio(job.audiotype, true);
        // A codec the muxer takes as it is beats one that needs converting.
        const bool betterCodec = chosen && block.bitrate != "open" &&
                                 !IsSupportedAudio(job.audiotype, false) &&
                                 IsSupportedAudio(codec, false) && !keepWanted;
        // The wanted language beats another when the chain can use the track, except that a
        // Vorbis track does not displace a directly usable track of unknown language.
        const bool wantedLanguage =
            block.language == prefs.audlang && facts.audiolang != prefs.audlang && chosen &&
            block.bitrate != "open" && IsSupportedAudio(codec, true) &&
            !(codec == "vorbis" && facts.audiolang == "und" && job.audiotype != "vorbis");
        if (!chosen || betterCodec || wantedLanguage) {
            job.audiotype = WithoutLeading(block.codecid, "a_");
            const std::string bitrate = block.bitrate == "open" ? "1337" : block.bitrate;
            job.audiostream = block.id;
            facts.audiolang = block.language;
            job.audioid = ToInt16(WholePartOf(block.streamidentifier));
            job.audchannels = ToInt16(WholePartOf(block.channels));
            job.abitrate = ToInt32(std::floor(ValueOf(bitrate) / 1000));
            return;
        }
    }

    // The first subtitle track in the wanted language; a text track of that very language
    // displaces a picture track chosen before it.
    const bool bitmapChosen = !job.substream.empty() && IsBitmapSubtitle(job.subtype);
    if (block.codecid.starts_with("s_") && block.section == "text" && job.srtfile.empty() &&
        (job.substream.empty() ||
         (bitmapChosen && !IsBitmapSubtitle(WithoutPrefix(block.codecid)) &&
          block.language == prefs.sublang)) &&
        (block.language == prefs.sublang || (block.language == "und" && prefs.sublang != "none"))) {
        job.subtype = WithoutPrefix(block.codecid);
        job.substream = block.id;
        job.subid = ToInt16(WholePartOf(block.streamidentifier));
    }
}

}  // namespace korvane
