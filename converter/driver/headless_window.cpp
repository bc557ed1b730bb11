/*
 * Runs the job queue without a window, passing deletions, progress and event handling to optional
 * callbacks. runQueue starts one worker after another through flushqueue for as long as the queue
 * timer is set again. The stop methods act on the worker that is running at that moment, so they
 * have to be called while it runs, for example from a callback.
 */
#include "headless_window.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "converter/driver/worker.h"

namespace korvane {

HeadlessWindow::HeadlessWindow(std::string appdir, std::string tempdir)
    : appdir_(std::move(appdir)), tempdir_(std::move(tempdir)) {}

void HeadlessWindow::dodelete(const std::string& key) {
    if (onDelete) {
        onDelete(key);
    }
}

void HeadlessWindow::setProgressValue(int value) {
    // Values outside 0 to 100 are dropped and the last good one stays.
    if (value < 0 || value > 100) {
        return;
    }
    progress_ = value;
    if (onProgress) {
        onProgress(value);
    }
}

void HeadlessWindow::processEvents() {
    if (onEvents) {
        onEvents();
    }
}

bool HeadlessWindow::buttonEnabled(Button button) const {
    const auto it = buttons_.find(button);
    return it != buttons_.end() && it->second;
}

void HeadlessWindow::flushqueue() {
    if (isrunning_) {
        return;
    }
    buttons_[Button::clearall] = false;
    isrunning_ = true;
    Form1 worker(*this, analysisStage);
    // The worker lives on this stack frame, so the pointer is set only for the length of Form_Load
    // and stopbtn finds null afterwards.
    worker_ = &worker;
    worker.Form_Load();
    worker_ = nullptr;
}

void HeadlessWindow::runQueue(int timerDelayMs) {
    flushqueue();
    while (queuetimer_) {
        // The pause between two jobs stays responsive, as the window's event loop is. After
        // the last job there is nothing to wait for: the tick only finds the queue empty.
        bool waiting = false;
        for (int position = 1; position <= queue_.count() && !waiting; ++position) {
            waiting = queue_.column(position, colStatus) == "Queued";
        }
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(waiting ? timerDelayMs : 0);
        while (std::chrono::steady_clock::now() < until) {
            processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timerDelayMs, 20)));
        }
        // The queue timer's tick.
        isrunning_ = false;
        // Both flags are cleared before the call: flushqueue returns at once while isrunning_ is
        // set, and the loop ends unless the timer is set anew.
        queuetimer_ = false;
        flushqueue();
    }
}

void HeadlessWindow::stopbtn() {
    if (!worker_ || worker_->stopproc || !isrunning_) {
        return;
    }
    buttons_[Button::stopbtn] = false;
    buttons_[Button::stopall] = false;
    buttons_[Button::pausebtn] = false;
    // A paused tool is resumed before it is stopped, and the status saved in pstatus_ is put back
    // before "Stopping" replaces it.
    if (pauseCaption_ == "Resume") {
        queue_.setColumn(worker_->listkey, colStatus, pstatus_);
        worker_->resumeTool();
        pauseCaption_ = "Pause";
    }
    worker_->stopproc = true;
    queue_.setColumn(worker_->listkey, colStatus, "Stopping");
    if (worker_->runningprocid != 0) {
        worker_->killTool();
    }
}

// Waiting jobs are cancelled before the running one is stopped, so none is still "Queued" when it
// ends.
void HeadlessWindow::stopall() {
    for (int position = 1; position <= queue_.count(); ++position) {
        if (queue_.column(position, colStatus) == "Queued") {
            queue_.setColumn(position, colStatus, "Cancelled");
        }
    }
    stopbtn();
}

}  // namespace korvane
