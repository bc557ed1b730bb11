#pragma once

#include <functional>
#include <map>
#include <string>

#include "converter/job/queue_control.h"
#include "converter/job/window_link.h"

namespace korvane {

class Form1;

// The main window's side of the job pipeline without a display: the batch mode and the tests
// use it. It keeps the queue, the button states, the progress value and the Pause caption as
// plain fields; the queue itself is driven by the same QueueControl as the window's.
class HeadlessWindow : public WindowLink {
  public:
    HeadlessWindow(std::string appdir, std::string tempdir);

    std::string appdir() const override { return appdir_; }
    std::string tempdir() const override { return tempdir_; }
    JobQueue& queue() override { return queue_; }
    bool isrunning() const override { return control_.isrunning(); }
    void setIsrunning(bool running) override { control_.setIsrunning(running); }
    void setButtonEnabled(Button button, bool enabled) override { buttons_[button] = enabled; }
    void enableQueueTimer() override { queuetimer_ = true; }
    void stopQueueTimer() override { queuetimer_ = false; }
    void dodelete(const std::string& key) override;
    int progressValue() const override { return progress_; }
    void setProgressValue(int value) override;
    std::string pauseCaption() const override { return pauseCaption_; }
    void setPauseCaption(const std::string& caption) override { pauseCaption_ = caption; }
    std::string pstatus() const override { return control_.pstatus(); }
    void processEvents() override;

    bool buttonEnabled(Button button) const;
    bool queueTimerEnabled() const { return queuetimer_; }
    void setPstatus(const std::string& text) { control_.setPstatus(text); }
    void setTempdir(const std::string& folder) { tempdir_ = folder; }

    // Runs queued jobs one after another until none is left: flushqueue, then the queue
    // timer's tick after each job, waiting timerDelayMs between them as the window does.
    void runQueue(int timerDelayMs = 1000);

    // The window's Stop and Stop All buttons: the running tool is killed and the job ends
    // "Stopped"; Stop All first cancels every job still queued.
    void stopbtn() { control_.stop(); }
    void stopall() { control_.stopAll(); }
    // The worker running now, or null.
    Form1* runningWorker() const { return control_.worker(); }

    // The stage each worker hands its job to after pick-up; empty means the converter's own
    // (analysis, then output).
    std::function<void(Form1&)> analysisStage;

    // Told of what happens, for a terminal or a test.
    std::function<void(int value)> onProgress;
    std::function<void()> onEvents;
    std::function<void(const std::string& key)> onDelete;

  private:
    std::string appdir_;
    std::string tempdir_;
    JobQueue queue_;
    bool queuetimer_ = false;
    int progress_ = 0;
    std::string pauseCaption_ = "Pause";
    std::map<Button, bool> buttons_;
    QueueControl control_;
};

}  // namespace korvane
