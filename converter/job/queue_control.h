#pragma once

#include <functional>
#include <string>

#include "converter/job/job_stages.h"
#include "converter/job/window_link.h"

namespace korvane {

class Form1;

// The queue's control, the same for the main window and the batch mode: whether a job runs,
// the worker's lifetime, the one-second queue timer's tick that starts the next job, Pause and
// Resume, Stop and Stop All. Both faces forward their buttons and their timer here and keep
// only what they show. Everything runs on one thread: while a tool runs, the buttons reach the
// worker from inside its wait (WindowLink::processEvents).
class QueueControl {
  public:
    // stages is asked for the stages of each job as it starts.
    QueueControl(WindowLink& window, std::function<JobStages()> stages);

    bool isrunning() const { return isrunning_; }
    void setIsrunning(bool running) { isrunning_ = running; }
    // The worker running now, or null.
    Form1* worker() const { return worker_; }
    // The status that "Paused" replaced.
    const std::string& pstatus() const { return pstatus_; }
    void setPstatus(const std::string& text) { pstatus_ = text; }

    // Starts the first queued job unless one runs, and returns once the worker has ended it.
    void flushqueue();
    // The queue timer's tick: the next job. A tick that comes while the last worker is still
    // unwinding does nothing, so no job runs nested inside another.
    void queuetimer();
    // Pause suspends the running tool ("Paused"); pressed again it resumes it.
    void pause();
    // Stop kills the running tool and the job ends "Stopped"; Stop All first cancels every job
    // still queued.
    void stop();
    void stopAll();

    // Asked before a job starts; false leaves the queue at rest (the window closes instead
    // once the user chose to quit while a job ran).
    std::function<bool()> mayStart;

  private:
    void setStatus(const std::string& text);

    WindowLink& window_;
    std::function<JobStages()> stages_;
    bool isrunning_ = false;
    Form1* worker_ = nullptr;
    std::string pstatus_;
};

}  // namespace korvane
