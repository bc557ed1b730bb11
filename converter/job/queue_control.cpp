#include "converter/job/queue_control.h"

#include "converter/job/worker.h"

namespace korvane {

QueueControl::QueueControl(WindowLink& window, std::function<JobStages()> stages)
    : window_(window), stages_(std::move(stages)) {}

QueueControl::~QueueControl() {
    shutdown();
}

void QueueControl::runOnThreads(WorkerLink::Post post) {
    post_ = std::move(post);
}

void QueueControl::flushqueue() {
    if (isrunning_) {
        // The new jobs wait for their turn; should the running worker have found the queue
        // empty already, they start once its thread has ended.
        flushLater_ = true;
        return;
    }
    flushLater_ = false;
    if (mayStart && !mayStart()) {
        return;
    }
    window_.setButtonEnabled(WindowLink::Button::clearall, false);
    isrunning_ = true;
    JobStages stages = stages_ ? stages_() : JobStages{};
    if (!post_) {
        // The worker runs the whole job before Form_Load returns; the buttons reach it
        // meanwhile through worker_.
        Form1 worker(window_, std::move(stages));
        worker_ = &worker;
        worker.Form_Load();
        worker_ = nullptr;
        return;
    }
    // A thread that told the window the queue had ended is about to end itself.
    if (thread_.joinable()) {
        thread_.join();
    }
    link_ = std::make_unique<WorkerLink>(window_, post_, pstatus_);
    const int generation = ++generation_;
    thread_ = std::thread([this, generation, stages = std::move(stages)]() mutable {
        {
            Form1 worker(*link_, std::move(stages));
            worker_ = &worker;
            worker.Form_Load();
            worker_ = nullptr;
        }
        post_([this, generation] { threadEnded(generation); });
    });
}

void QueueControl::threadEnded(int generation) {
    if (generation != generation_ || !thread_.joinable()) {
        return;  // a later job's thread runs by now
    }
    thread_.join();
    link_.reset();
    if (flushLater_ && !isrunning_) {
        flushqueue();
    }
}

void QueueControl::shutdown() {
    if (!thread_.joinable()) {
        return;
    }
    // Only the running job stops: the rows still queued stay for the next start.
    request(&QueueControl::stopWith);
    thread_.join();
    link_.reset();
}

void QueueControl::queuetimer() {
    // A job's end arms the timer and returns up its call chain; a tick that comes while that
    // worker is still unwinding must not nest the next job inside it (nor start a second
    // thread beside it).
    if (worker_ || (thread_.joinable() && link_)) {
        return;
    }
    isrunning_ = false;
    window_.stopQueueTimer();
    flushqueue();
}

void QueueControl::request(void (QueueControl::*work)(WindowLink&, Form1&)) {
    if (!link_) {
        if (Form1* worker = worker_) {
            (this->*work)(window_, *worker);
        }
        return;
    }
    // The worker runs the command from inside its next wait for a tool, on its own thread.
    link_->command([this, work] {
        if (Form1* worker = worker_) {
            (this->*work)(*link_, *worker);
        }
    });
}

void QueueControl::pause() {
    request(&QueueControl::pauseWith);
}

void QueueControl::pauseWith(WindowLink& window, Form1& worker) {
    // Only while a tool runs: between two tools there is nothing to suspend.
    if (worker.stopproc || !isrunning_ || worker.runningthrid == 0) {
        return;
    }
    if (window.pauseCaption() == "Pause") {
        worker.pauseTool();
        window.setPauseCaption("Resume");
        pstatus_ = window.queue().column(worker.listkey, colStatus);
        window.queue().setColumn(worker.listkey, colStatus, "Paused");
    } else {
        window.queue().setColumn(worker.listkey, colStatus, pstatus_);
        worker.resumeTool();
        window.setPauseCaption("Pause");
    }
}

void QueueControl::stop() {
    if (link_ && isrunning_) {
        // Said at once on the window; the worker does the rest from inside its wait.
        window_.setButtonEnabled(WindowLink::Button::stopbtn, false);
        window_.setButtonEnabled(WindowLink::Button::stopall, false);
        window_.setButtonEnabled(WindowLink::Button::pausebtn, false);
    }
    request(&QueueControl::stopWith);
}

void QueueControl::stopWith(WindowLink& window, Form1& worker) {
    if (worker.stopproc || !isrunning_) {
        return;
    }
    window.setButtonEnabled(WindowLink::Button::stopbtn, false);
    window.setButtonEnabled(WindowLink::Button::stopall, false);
    window.setButtonEnabled(WindowLink::Button::pausebtn, false);
    // A paused tool is resumed first, so the kept status comes back before "Stopping".
    if (window.pauseCaption() == "Resume") {
        window.queue().setColumn(worker.listkey, colStatus, pstatus_);
        worker.resumeTool();
        window.setPauseCaption("Pause");
    }
    worker.stopproc = true;
    window.queue().setColumn(worker.listkey, colStatus, "Stopping");
    if (worker.runningprocid != 0) {
        worker.killTool();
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
