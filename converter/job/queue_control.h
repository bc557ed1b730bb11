#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "converter/job/job_stages.h"
#include "converter/job/window_link.h"
#include "converter/job/worker_link.h"

namespace korvane {

class Form1;

// The queue's control, the same for the main window and the batch mode: whether a job runs,
// the worker's lifetime, the one-second queue timer's tick that starts the next job, Pause and
// Resume, Stop and Stop All. Both faces forward their buttons and their timer here and keep
// only what they show.
// By default the worker runs on the caller's thread, and the buttons reach it from inside its
// waits (WindowLink::processEvents). After runOnThreads each job runs on a thread of its own,
// which talks to the window through a WorkerLink: a dialog, a menu or a slow repaint of the
// window never holds up a tool, a step or the next job.
class QueueControl {
  public:
    // stages is asked for the stages of each job as it starts.
    QueueControl(WindowLink& window, std::function<JobStages()> stages);
    // Stops a job still running on its thread and waits for it.
    ~QueueControl();

    // Each job from now on runs on a thread of its own; post runs a call on the window's
    // thread later, in the order given (e.g. a queued event).
    void runOnThreads(WorkerLink::Post post);

    bool isrunning() const { return isrunning_; }
    void setIsrunning(bool running) { isrunning_ = running; }
    // The worker running now, or null.
    Form1* worker() const { return worker_; }
    // The status that "Paused" replaced.
    const std::string& pstatus() const { return pstatus_; }
    void setPstatus(const std::string& text) { pstatus_ = text; }

    // Starts the first queued job unless one runs. On the caller's thread it returns once the
    // worker has ended the job; on a thread of its own at once.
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
    // Stops a job running on its thread and waits until the thread has ended.
    void shutdown();

    // Asked before a job starts; false leaves the queue at rest (the window closes instead
    // once the user chose to quit while a job ran).
    std::function<bool()> mayStart;

  private:
    // The buttons' work, done where the worker runs: window is what the worker sees.
    void pauseWith(WindowLink& window, Form1& worker);
    void stopWith(WindowLink& window, Form1& worker);
    // Runs a request on the worker's side: at once on one thread, as a command otherwise.
    void request(void (QueueControl::*work)(WindowLink&, Form1&));
    // On the window's thread once a job's thread has ended.
    void threadEnded(int generation);

    WindowLink& window_;
    std::function<JobStages()> stages_;
    std::atomic<bool> isrunning_ = false;
    std::atomic<Form1*> worker_ = nullptr;
    std::string pstatus_;
    WorkerLink::Post post_;
    std::unique_ptr<WorkerLink> link_;
    std::thread thread_;
    int generation_ = 0;
    bool flushLater_ = false;
};

}  // namespace korvane
