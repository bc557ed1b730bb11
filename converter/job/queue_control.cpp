#include "converter/job/queue_control.h"

#include "converter/job/worker.h"

namespace korvane {

QueueControl::QueueControl(WindowLink& window, std::function<JobStages()> stages)
    : window_(window), stages_(std::move(stages)) {}

void QueueControl::flushqueue() {
    if (isrunning_) {
        return;  // the new jobs wait for their turn
    }
    if (mayStart && !mayStart()) {
        return;
    }
    window_.setButtonEnabled(WindowLink::Button::clearall, false);
    isrunning_ = true;
    // The worker runs the whole job before Form_Load returns; the buttons reach it meanwhile
    // through worker_.
    Form1 worker(window_, stages_ ? stages_() : JobStages{});
    worker_ = &worker;
    worker.Form_Load();
    worker_ = nullptr;
}

void QueueControl::queuetimer() {
    // A job's end arms the timer and returns up its call chain; a tick that comes while that
    // worker is still unwinding must not nest the next job inside it.
    if (worker_) {
        return;
    }
    isrunning_ = false;
    window_.stopQueueTimer();
    flushqueue();
}

void QueueControl::setStatus(const std::string& text) {
    if (worker_) {
        window_.queue().setColumn(worker_->listkey, colStatus, text);
    }
}

void QueueControl::pause() {
    // Only while a tool runs: between two tools there is nothing to suspend.
    if (!worker_ || worker_->stopproc || !isrunning_ || worker_->runningthrid == 0) {
        return;
    }
    if (window_.pauseCaption() == "Pause") {
        worker_->pauseTool();
        window_.setPauseCaption("Resume");
        pstatus_ = window_.queue().column(worker_->listkey, colStatus);
        setStatus("Paused");
    } else {
        setStatus(pstatus_);
        worker_->resumeTool();
        window_.setPauseCaption("Pause");
    }
}

void QueueControl::stop() {
    if (!worker_ || worker_->stopproc || !isrunning_) {
        return;
    }
    window_.setButtonEnabled(WindowLink::Button::stopbtn, false);
    window_.setButtonEnabled(WindowLink::Button::stopall, false);
    window_.setButtonEnabled(WindowLink::Button::pausebtn, false);
    // A paused tool is resumed first, so the kept status comes back before "Stopping".
    if (window_.pauseCaption() == "Resume") {
        setStatus(pstatus_);
        worker_->resumeTool();
        window_.setPauseCaption("Pause");
    }
    worker_->stopproc = true;
    setStatus("Stopping");
    if (worker_->runningprocid != 0) {
        worker_->killTool();
    }
}

void QueueControl::stopAll() {
    JobQueue& queue = window_.queue();
    for (int position = 1; position <= queue.count(); ++position) {
        if (queue.column(position, colStatus) == "Queued") {
            queue.setColumn(position, colStatus, "Cancelled");
        }
    }
    stop();
}

}  // namespace korvane
