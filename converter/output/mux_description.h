#pragma once

#include <string>

#include "converter/check/stream_timing.h"

namespace korvane {

struct JobState;
struct OutputPlan;

// What the mux description is built from besides the job state and the plan.
struct MuxInputs {
    bool reencoded = false;  // the video comes from the encoder's temp file
    std::string codec;       // column 20
    std::string outputtype;  // column 23
    std::string sublang;     // column 4
    std::string overscan;    // column 19
    std::string largesubs;   // column 21
    std::string fontface;    // the subtitle face for the text track
    std::string videofile;   // the encoder's ".mpg" or ".h264" when re-encoded
    std::string audiofile;   // the prepared audio file, used when the source's is not
    // Paths as the description may quote them (no double quote, CR or LF inside).
    std::string source;
    std::string subtitlefile;
};

// The mux description: one line of options, one video, one audio and, in the AVCHD modes, one
// text-track line, each ended by CR LF, then one more CR LF; the frame rate written normalised.
std::string BuildMuxDescription(const JobState& job, const OutputPlan& plan, const MuxInputs& in);

}  // namespace korvane
