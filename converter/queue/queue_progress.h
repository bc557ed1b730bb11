#pragma once

#include <optional>
#include <string>

namespace korvane {

// A queue run as the user follows it: one bar per job across all its phases (unraring,
// extraction, audio, muxing each move it on, none sends it back), which job of how many, and
// the time left. Fed with what the queue shows; times in seconds on any steady clock.
class QueueProgress {
  public:
    // A job was picked up.
    void jobStarted(double now);
    // The job's status changed. Stage texts start a new phase; "Paused", "Stopping" and the
    // restored text of a resumed job do not.
    void statusChanged(const std::string& status);
    // The running tool's own progress, 0 to 100. Returns what the job's bar shows.
    int toolProgress(int value);
    // The job ended; its time counts towards the estimate of the jobs after it.
    void jobEnded(double now);
    // The queue rested: the next job starts a new run.
    void runEnded();

    bool running() const { return running_; }
    int jobValue() const { return shown_; }
    // "Job 2 of 8", counting the jobs of this run: ended ones, the running one, waiting ones.
    std::string jobText(int waiting) const;
    // Seconds until the whole queue is done; nothing until there is enough to go by.
    std::optional<double> secondsLeft(int waiting, double now) const;

  private:
    bool running_ = false;
    // Between a job's end and the next pick-up no job counts as the current one.
    bool inJob_ = false;
    int ended_ = 0;
    double endedSeconds_ = 0;
    double jobStart_ = 0;
    std::string phase_;
    double phaseBase_ = 0;
    double phaseWeight_ = 0;
    int shown_ = 0;
};

// "less than a minute", "about 5 min", "about 1 h 20 min".
std::string DescribeTimeLeft(double seconds);

}  // namespace korvane
