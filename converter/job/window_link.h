#pragma once

#include <string>

#include "converter/queue/job_queue.h"

namespace korvane {

// Everything the job pipeline asks of the main window. The Qt window implements it for the
// desktop, HeadlessWindow (converter/batch) for the batch mode and the tests; the pipeline
// knows nothing else of either, so it runs without a display.
class WindowLink {
  public:
    enum class Button { stopbtn, stopall, pausebtn, clearall };

    virtual ~WindowLink() = default;

    // The tool folder, and the temp folder currently shown on the Configuration page.
    virtual std::string appdir() const = 0;
    virtual std::string tempdir() const = 0;

    // The job queue: the worker reads rows and writes their Status column.
    virtual JobQueue& queue() = 0;

    virtual bool isrunning() const = 0;
    virtual void setIsrunning(bool running) = 0;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // Arms the one-second queue timer whose tick starts the next job, and stops it again.
    virtual void enableQueueTimer() = 0;
    virtual void stopQueueTimer() = 0;
    // Lets the window delete the sources of a finished job when the job asked for it.
    virtual void dodelete(const std::string& key) = 0;

    // The progress bar, 0 to 100; other values are refused and leave it unchanged.
    virtual int progressValue() const = 0;
    virtual void setProgressValue(int value) = 0;

    // The Pause button's caption ("Pause", or "Resume" while paused) and the status text that
    // "Paused" replaced.
    virtual std::string pauseCaption() const = 0;
    virtual void setPauseCaption(const std::string& caption) = 0;
    virtual std::string pstatus() const = 0;

    // Lets the window handle what is pending (clicks, timers, repaints); called from inside
    // every wait for a tool.
    virtual void processEvents() = 0;
};

}  // namespace korvane
