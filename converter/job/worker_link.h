#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "converter/job/window_link.h"

namespace korvane {

// The link a worker on a thread of its own sees instead of the window. What the worker tells
// the window (buttons, the bar, the Pause caption, the queue timer, deletion, the end of the
// queue) goes to the window's thread as a queued event, in order, and never waits for it; what
// the worker reads of the window is kept here, taken when the job starts or written by the
// worker itself. The queue is the window's own, which takes its lock on every call. Requests
// of the window (Pause, Stop) come the other way as commands the worker runs from inside its
// waits, so everything of the worker happens on its own thread.
class WorkerLink : public WindowLink {
  public:
    using Post = std::function<void(std::function<void()>)>;

    // Made on the window's thread as the job starts. keptStatus is the status "Paused"
    // replaced, which the commands write on the worker's thread.
    WorkerLink(WindowLink& window, Post post, const std::string& keptStatus);

    std::string appdir() const override { return appdir_; }
    std::string tempdir() const override { return tempdir_; }
    JobQueue& queue() override { return window_.queue(); }
    bool isrunning() const override { return window_.isrunning(); }
    void setIsrunning(bool running) override;
    void setButtonEnabled(Button button, bool enabled) override;
    void enableQueueTimer() override;
    void stopQueueTimer() override;
    void dodelete(const std::string& key) override;
    int progressValue() const override { return progress_; }
    void setProgressValue(int value) override;
    std::string pauseCaption() const override { return pauseCaption_; }
    void setPauseCaption(const std::string& caption) override;
    std::string pstatus() const override { return keptStatus_; }
    // Runs the commands the window sent since the last call.
    void processEvents() override;

    // From the window's thread: a command for the worker's thread.
    void command(std::function<void()> run);

  private:
    WindowLink& window_;
    Post post_;
    const std::string& keptStatus_;
    std::string appdir_;
    std::string tempdir_;
    int progress_ = 0;
    std::string pauseCaption_;
    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
};

}  // namespace korvane
