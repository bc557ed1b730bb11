// The analysis stage, in its order: the source, its streams and the decision, then the audio
// and subtitle preparation. The output stage follows in the pipeline.

#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/source_timing.h"
#include "converter/driver/transcode_decision.h"
#include "converter/job/worker.h"

namespace korvane {

void AnalyseJob(Form1& job) {
    if (!checksource(job)) {
        return;
    }
    if (!findsubtitlefile(job)) {
        return;
    }
    if (EndsWithNoCase(job.thefilename, ".rar") && !unrarsource(job)) {
        return;
    }
    const bool recording = EndsWithNoCase(job.thefilename, ".ts");
    job.framerate.clear();
    AnalysisFacts analysis;
    if (!recording && !analysemedia(job, analysis)) {
        return;
    }
    ApplyResolutionAndFrameRateRules(job, job.column(colOutputType));
    if (recording && !preparets(job, analysis)) {
        return;
    }
    ChooseConsoleRate(job);
    if (!decideoutcome(job) || !repairac3(job, analysis) || !preparesubtitles(job)) {
        return;
    }
    convertaudio(job, analysis);
}

}  // namespace korvane
