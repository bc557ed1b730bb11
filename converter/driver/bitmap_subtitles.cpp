/*
 * Decides whether a chosen picture subtitle track can stay, and otherwise removes it from the job
 * and hands back a warning. The tests run from "nothing to do" to "unusable", so the job is
 * changed only on the last path.
 */
#include "converter/driver/bitmap_subtitles.h"

#include "converter/driver/stream_choice.h"

namespace korvane {

std::string SetAsideBitmapSubtitles(JobState& job, const DecisionInputs& inputs,
                                    const ReportFacts& facts) {
    if (job.substream.empty() || !IsBitmapSubtitle(job.subtype)) {
        return {};
    }
    if (inputs.sublang == facts.audiolang && inputs.alwaysencodesubs != "1") {
        return {};  // not wanted in the audio's own language: dropped without a word
    }
    if (UsableBitmapSubtitle(job.subtype, inputs.outputtype)) {
        return {};
    }
    const std::string kind = job.subtype == "vobsub" ? "VobSub" : "PGS";
    const std::string warning = "subtitle track " + job.substream + " holds " + kind +
                                " pictures, which this output cannot carry or draw; the film "
                                "goes without subtitles";
    // The three fields describe one track and are cleared together, so no later step finds a type
    // or id without its stream.
    job.substream.clear();
    job.subtype.clear();
    job.subid = 0;
    return warning;
}

}  // namespace korvane
