#include "converter/queue/queue_progress.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// How much of what is left of the job's bar a phase takes. Muxing writes the output and is, but
// for quick touches, the last step; an encode is most of a job; every step before those takes
// a part, so the bar never has to go back.
double WeightOf(const std::string& phase) {
    if (phase == "Muxing") {
        return 0.95;
    }
    if (phase == "Transcoding Video") {
        return 0.85;
    }
    return 0.4;
}

}  // namespace

void QueueProgress::jobStarted(double now) {
    running_ = true;
    inJob_ = true;
    jobStart_ = now;
    phase_ = "Processing";
    phaseBase_ = 0;
    phaseWeight_ = WeightOf(phase_);
    shown_ = 0;
}

void QueueProgress::statusChanged(const std::string& status) {
    if (status == "Paused" || status == "Stopping" || status == phase_) {
        return;
    }
    phase_ = status;
    phaseBase_ = shown_;
    phaseWeight_ = WeightOf(phase_);
}

int QueueProgress::toolProgress(int value) {
    value = std::clamp(value, 0, 100);
    const double wanted = phaseBase_ + (100 - phaseBase_) * phaseWeight_ * value / 100.0;
    shown_ = std::max(shown_, static_cast<int>(std::floor(wanted)));
    return shown_;
}

void QueueProgress::jobEnded(double now) {
    ++ended_;
    inJob_ = false;
    endedSeconds_ += std::max(0.0, now - jobStart_);
    shown_ = 100;
}

void QueueProgress::runEnded() {
    *this = QueueProgress();
}

std::string QueueProgress::jobText(int waiting) const {
    const int current = ended_ + (inJob_ ? 1 : 0);
    return "Job " + std::to_string(std::max(current, 1)) + " of " +
           std::to_string(std::max(current, 1) + std::max(waiting, 0));
}

std::optional<double> QueueProgress::secondsLeft(int waiting, double now) const {
    const double elapsed = now - jobStart_;
    // Too early to say anything honest about the running job.
    if (shown_ < 3 || elapsed < 2) {
        return std::nullopt;
    }
    const double thisJob = elapsed * (100.0 - shown_) / shown_;
    const double perJob = ended_ > 0 ? endedSeconds_ / ended_ : elapsed * 100.0 / shown_;
    return thisJob + perJob * std::max(waiting, 0);
}

std::string DescribeTimeLeft(double seconds) {
    if (seconds < 60) {
        return "less than a minute left";
    }
    const long minutes = std::lround(seconds / 60);
    if (minutes < 90) {
        return "about " + std::to_string(minutes) + " min left";
    }
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
           " min left";
}

}  // namespace korvane
