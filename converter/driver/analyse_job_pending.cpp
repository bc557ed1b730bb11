#include "converter/driver/worker.h"

namespace korvane {

// Built while the analysis rules are being put together: a job ends plainly as not converted.
void Form1::AnalyseJob() {
    CleanTempFiles(false);
    EndJob(std::string(kUnavailablePrefix) + "source analysis");
}

}  // namespace korvane
