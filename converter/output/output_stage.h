#pragma once

#include "converter/job/worker.h"

namespace korvane {

// The output stage: planning, the free-space check, muxing, the renaming and marking of parts
// and the output check. Ends the job on any failure; otherwise leaves the finished output to
// the stages after it and to completion.
void dofinish(Form1& job);

}  // namespace korvane
