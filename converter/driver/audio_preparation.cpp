// The audio chain: which AC3 is re-encoded, which DTS is carried in PCM, which audio is
// converted. The encoding runs themselves are not part of this build: a job that needs one
// ends saying which, so that nothing the console cannot play is muxed.

#include "common/text_helpers.h"
#include "converter/driver/worker.h"

namespace korvane {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool Form1::repairac3() {
    const bool downsample = column(colUse448) == "1" && abitrate > 448;
    const bool listed = tracklist_.find("|" + audiostream + "|") != std::string::npos;
    const std::string source = ToLower(thefilename);
    const bool mkv = source.size() >= 4 && source.compare(source.size() - 4, 4, ".mkv") == 0;
    if (mkv && audiotype == "ac3" && (downsample || !listed) &&
        (downsample || column(colTranscodeCodec) != "XviD" || nompeg2)) {
        failjob(std::string(kUnavailablePrefix) +
                (downsample ? "Downsampling AC3" : "Repairing AC3"));
        return false;
    }
    return true;
}

bool Form1::convertaudio() {
    const std::string outputtype = column(colOutputType);
    const std::string transcodeDts = column(colTranscodeDts);
    const bool xvid = column(colTranscodeCodec) == "XviD" && !nompeg2;
    if (audiotype == "dts" && (abitrate == 768 || abitrate == 1536) && outputtype == "0" &&
        transcodeDts == "0" && !xvid) {
        failjob(std::string(kUnavailablePrefix) + "Patching DTS");
        return false;
    }
    if (audiotype == "aac" || audiotype == "vorbis" || audiotype == "mpeg/l3" ||
        (audiotype == "dts" && (outputtype == "0" || transcodeDts == "1"))) {
        const std::string target = column(colUsePcm) != "0" ? "lpcm" : "ac3";
        failjob(std::string(kUnavailablePrefix) + Upper(audiotype) + " to " + Upper(target));
        return false;
    }
    return true;
}

}  // namespace korvane
