#pragma once

#include <functional>
#include <optional>
#include <string>

#include "converter/job/job_state.h"
#include "converter/job/monitor_timers.h"

namespace korvane {

class Form1;

// What the layers above hand the worker: the stages a job runs after pick-up, and what a tick
// of a progress monitor shows. The worker knows neither the stages nor the monitors; the
// pipeline fills this in (converter/pipeline/pipeline.h).
struct JobStages {
    // Runs the picked-up job to its end: every path ends it through EndJob.
    std::function<void(Form1&)> run;
    // The value the progress bar takes on a tick of the monitor, or nothing to leave it;
    // splitColumn is the job's Split column.
    std::function<std::optional<int>(Monitor monitor, const JobState& job,
                                     const std::string& splitColumn, int current)>
        progress;
};

}  // namespace korvane
