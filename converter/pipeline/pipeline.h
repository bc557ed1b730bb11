#pragma once

#include <functional>

#include "converter/job/job_stages.h"

namespace korvane {

class Form1;

// Runs a picked-up job through the converter's stages in their order (the analysis, the
// output, completion), until one of them ends it.
void RunJob(Form1& job);

// The converter's stages and progress monitors for the worker. run, when given, replaces the
// stages (tests hand in their own); the monitors stay the real ones.
JobStages ConverterStages(std::function<void(Form1&)> run = {});

}  // namespace korvane
