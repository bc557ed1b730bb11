#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/job/stage_context.h"
#include "converter/output/video_command_lines.h"

namespace korvane {

// The encoder stage: one run of the encoder that re-encodes the job's video to the codec of
// column 20, before the muxer (MPEG-2, x264) or the XviD copy.
struct VideoTranscodeInput {
    std::string mencoder;  // the encoder in the tool folder
    std::string ffmpeg;    // the decoder that tone-maps an HDR source for the encoder
    std::string workdir;
    std::string fileprefix;
    std::string source;        // thefilename
    std::string destfilename;  // the job's output
    std::string muxfileext;
    std::string outputext;  // column 13; "Automatic" turns an XviD output into ".avi"
    EncoderSettings settings;
    std::string mendpos;
    std::string audiotype;  // XviD: "ac3" is copied from the source, else the prepared file
    int16_t audioid = 0;
    std::string useaudioext;
    std::vector<std::string> subtitleoptions;
    // The subtitles drawn are a track of the source (not a file): Debian's mencoder loses a
    // source's subtitle track when the video decoder runs in threads, so it decodes in one.
    bool subtitletrack = false;
    // That track is pictures (PGS or VobSub): its index among the source's subtitle tracks, for
    // the tone-mapping decoder to lay it over the film; -1 for a text track or none.
    int bitmapsubtitle = -1;
    int threads = 1;
    bool useretval = false;
};

struct VideoTranscodeResult {
    StageStatus status = StageStatus::Done;
    std::string failure;       // the final status of a failed stage
    std::string reason;        // why it failed, in the encoder's own words or ours
    std::string encoded;       // the file the encoder wrote (XviD: the AVI to copy or split)
    EncoderRates rates;        // framerate as encoded, the bit rates used
    std::string destfilename;  // the output, with ".avi" for an automatic XviD extension
    std::string muxfileext;
    bool warning = false;              // a trusted nonzero exit code: the job ends with warnings
    std::vector<std::string> command;  // the encoder's command line as run
    std::vector<std::string> decoder;  // the tone-mapping decoder's, when one fed the encoder
};

// The temp name for the encoder's output: {workdir}/{fileprefix}{suffix}, unless that names
// the job's source or output (a temp folder that is also the source's or destination's
// folder); then a name beside it that names neither.
std::string EncoderOutputPath(const std::string& workdir, const std::string& fileprefix,
                              const std::string& suffix, const std::string& source,
                              const std::string& destfilename);

VideoTranscodeResult TranscodeVideo(StageContext& context, const VideoTranscodeInput& in);

}  // namespace korvane
