// The order of a job's stages. A stage either ends the job (every failure does, and the last
// stage always does) or leaves it to the next one. A new stage is one file in its layer's
// folder and one entry here.

#include "converter/pipeline/pipeline.h"

#include <string>

#include "converter/driver/analysis.h"
#include "converter/job/worker.h"
#include "converter/monitors/progress_monitors.h"
#include "converter/output/output_stage.h"

namespace korvane {

namespace {

using Stage = void (*)(Form1&);

constexpr Stage kStages[] = {
    AnalyseJob,   // converter/driver: source, streams, decision, audio and subtitles
    dofinish,     // converter/output: planning, muxing, the output checked
    checkoutput,  // converter/output: what the console plays, read from the output
    placeoutput,  // converter/output: the checked output replaces an earlier one
    CompleteJob,  // converter/job: temp files removed, "Completed"
};

}  // namespace

void RunJob(Form1& job) {
    for (const Stage stage : kStages) {
        stage(job);
        if (job.unloaded()) {
            return;
        }
    }
    // Not reached: the last stage ends every job it gets.
    job.failjob(std::string(Form1::kUnavailablePrefix) + "completion");
}

JobStages ConverterStages(std::function<void(Form1&)> run) {
    JobStages stages;
    stages.run = run ? std::move(run) : RunJob;
    stages.progress = ProgressTick;
    return stages;
}

}  // namespace korvane
