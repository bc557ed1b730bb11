#include "converter/driver/worker.h"

namespace korvane {

// The analysis stage takes the job from here: source preparation, media analysis, stream
// choice, audio and subtitle preparation, then the output stage. This build does not carry it
// yet, so a job that reaches it is ended plainly as not converted rather than left hanging.
void Form1::AnalyseJob() {
    CleanTempFiles(false);
    EndJob(std::string(kNotConvertedStatus));
}

}  // namespace korvane
