#include "converter/driver/source_timing.h"

#include <cmath>
#include <cstdio>

#include "converter/job/tool_text.h"

namespace korvane {

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Rates within 0.2 % of each other: one rate, spelt or rounded two ways.
bool SameRate(double a, double b) {
    return std::abs(a / b - 1) < 0.002;
}

}  // namespace

void ChooseConsoleRate(JobState& job) {
    if (job.nompeg2 || job.vfr || !job.vrate.empty()) {
        return;
    }
    double fps = ValueOf(job.framerate);
    if (job.vhalfrate) {
        fps /= 2;
    }
    const std::string nearest = NearestRate(fps, ConsoleRates());
    if (!nearest.empty() && !SameRate(RateValue(nearest), fps)) {
        job.vrate = nearest;
    }
}

std::string ApplySourceTiming(JobState& job, const FileTiming& timing) {
    const StreamTimes* video = timing.video();
    if (video != nullptr) {
        const PictureTiming pictures = ReadPictureTiming(video->times);
        job.sourcevideo = video->span();
        job.sourceinterval = pictures.interval;
        const double reported = ValueOf(job.framerate);
        if (pictures.variable) {
            // Encoded again at the fixed rate nearest the film's regular one: pictures are
            // repeated or dropped by their times, so the film keeps its length.
            job.vfr = true;
            job.framerate = NormaliseFrameRate(NearestRate(pictures.rate(), ConsoleRates()));
        } else if (pictures.rate() > 0 && !(reported > 0 && SameRate(reported, pictures.rate()))) {
            // A rate the report got wrong (a film whose times start late, a missing field):
            // the pictures' own, as a standard rate where it is one.
            const std::string nearest = NearestRate(pictures.rate(), ConsoleRates());
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", pictures.rate());
            job.framerate = SameRate(RateValue(nearest), pictures.rate())
                                ? NormaliseFrameRate(nearest)
                                : std::string(text);
        }
    }
    // The chosen sound: an MKV's audio by its place among the audio tracks.
    if (const StreamTimes* audio = timing.audio(job.audioid)) {
        job.sourceaudio = audio->span();
    }
    const double holds = timing.length();
    if (timing.declared > 0 && holds > 0 && holds + 1 + timing.declared / 1000 < timing.declared) {
        return "the source holds " + Seconds(holds) + " s of the " + Seconds(timing.declared) +
               " s it declares";
    }
    return {};
}

}  // namespace korvane
