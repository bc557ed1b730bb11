#pragma once

#include <string>

#include "converter/driver/console_video_rules.h"
#include "converter/driver/media_report.h"
#include "converter/job/job_state.h"

namespace korvane {

// Settings of the job's row the decision reads: column 4 (Subtitles, lower case), column 17
// (Always Encode Subtitles, "0"/"1") and column 23 (Output Type: "0" one file, "1"/"2" AVCHD).
struct DecisionInputs {
    std::string sublang;
    std::string alwaysencodesubs;
    std::string outputtype;
};

// The checks after the media report: caps the channels, drops a subtitle track in the audio's
// own language, forces transcoding for subtitles burned into a single file, and vets the chosen
// codecs. Returns the job's failure status, or "" to go on.
std::string CheckStreams(JobState& job, const DecisionInputs& inputs, const ReportFacts& facts);

// The muxer's listing of an MKV source as the `tracklist` text: "|n|" for every track it can
// mux. The first "Track ID" line closes the empty track before it, so the text starts "||".
std::string ListedTracks(const std::string& listing);

// Whether the video can be copied: the variable-frame-rate test (fills `fpsopts`), the encoder
// end position, the H.264 level 4.1 decoder-buffer check and the user's transcode mode.
// Returns the job's failure status, or "" to go on.
std::string DecideTranscode(JobState& job, const ReportFacts& facts, std::string& fpsopts);

// The chosen video of an MKV as the console's video rules see it, from the job and the media
// report. avchd: the output is an AVCHD tree.
VideoFacts ReportedVideo(const JobState& job, const ReportFacts& facts, bool avchd);

// The console's video rules on the job's video: one it cannot take is re-encoded (the reason
// goes to `tcreason`; a recording's "auto" turns into "always") and the encoder told what to
// change; the picture size then becomes the encoder's. XviD and DivX stored through VfW keep
// their own rules. Returns "Transcoding Required: ..." when the user said never to transcode,
// or "" to go on.
std::string ApplyConsoleVideoRules(JobState& job, const VideoFacts& video);

// Rules shared with TS sources: an AVCHD output needs at least 1280x584, and a variable frame
// rate is always re-encoded, unless the user said never to transcode.
void ApplyResolutionAndFrameRateRules(JobState& job, const std::string& outputtype);

// The Transcode column's text: "No", or "Yes (" reason ")"; a transcode without a recorded
// reason reads "Unsupported".
std::string TranscodeColumn(const JobState& job);
// Video re-encoded for a reason no rule named is shown, and reported later, as "Unsupported".
void NameTranscodeReason(JobState& job);

}  // namespace korvane
