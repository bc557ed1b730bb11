// The analysis stage, in its order: the source, its streams and the decision, then the audio
// and subtitle preparation, then the output stage.

#include "common/text_helpers.h"
#include "converter/driver/transcode_decision.h"
#include "converter/driver/worker.h"

namespace korvane {

void Form1::AnalyseJob() {
    if (!checksource()) {
        return;
    }
    if (!findsubtitlefile()) {
        return;
    }
    if (EndsWithNoCase(thefilename, ".rar") && !unrarsource()) {
        return;
    }
    const bool recording = EndsWithNoCase(thefilename, ".ts");
    framerate.clear();
    if (!recording && !analysemedia()) {
        return;
    }
    ApplyResolutionAndFrameRateRules(*this, column(colOutputType));
    if (recording && !preparets()) {
        return;
    }
    if (!decideoutcome() || !repairac3() || !preparesubtitles() || !convertaudio()) {
        return;
    }
    dofinish();
}

}  // namespace korvane
