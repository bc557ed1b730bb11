#pragma once

#include <string>

#include "converter/check/stream_timing.h"
#include "converter/job/job_state.h"

namespace korvane {

// What the source's packet times tell the job, beside the media report: a video whose pictures
// do not come at one fixed rate (a phone's 30 then 15 fps, a camera that drops pictures) is
// variable, whatever the report says, and is encoded again at a fixed rate the console takes; a
// rate the report got wrong is taken from the pictures; the true lengths of the picture and of
// the chosen sound are kept for the output check. Returns a warning for a source that ends
// before the length its header declares (a download cut off), "" otherwise.
std::string ApplySourceTiming(JobState& job, const FileTiming& timing);

// For a video encoded again at a rate the console's players do not take (a camera's 10 or
// 15 fps), the nearest rate they do, kept in vrate: the decoder repeats pictures by their times
// so the film keeps its length. A rate chosen already (an AVCHD tree's, a variable film's) stays.
void ChooseConsoleRate(JobState& job);

}  // namespace korvane
