#pragma once

#include <string>

#include "converter/driver/transcode_decision.h"
#include "converter/job/job_state.h"
#include "converter/job/tool_text.h"

namespace korvane {

// A chosen subtitle track of pictures (PGS, VobSub) that this output cannot use is set aside
// (see UsableBitmapSubtitle: burnt into a single file, PGS carried in AVCHD trees),
// so that the film is made without subtitles rather than not at all. Answers the warning that
// says why, or "" when the choice stands (a text track, no track, or a track the language rule
// of the stream check drops anyway).
std::string SetAsideBitmapSubtitles(JobState& job, const DecisionInputs& inputs,
                                    const ReportFacts& facts);

}  // namespace korvane
