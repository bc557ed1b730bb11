/*
 * Carries calls between a worker's thread and the window's. Calls to the window are wrapped in
 * closures and handed to post_, while the progress value and Pause caption are also stored here,
 * so the worker reads back its own latest write at once. In the other direction, command() appends
 * to a locked queue that processEvents() drains.
 */
#include "converter/job/worker_link.h"

namespace korvane {

WorkerLink::WorkerLink(WindowLink& window, Post post, const std::string& keptStatus)
    : window_(window),
      post_(std::move(post)),
      keptStatus_(keptStatus),
      appdir_(window.appdir()),
      tempdir_(window.tempdir()),
      progress_(window.progressValue()),
      pauseCaption_(window.pauseCaption()) {}

void WorkerLink::setIsrunning(bool running) {
    // Captures the window itself, not this link, so the closure does not depend on the link still
    // existing when it runs; the window must.
    post_([&window = window_, running] { window.setIsrunning(running); });
}

void WorkerLink::setButtonEnabled(Button button, bool enabled) {
    post_([&window = window_, button, enabled] { window.setButtonEnabled(button, enabled); });
}

void WorkerLink::enableQueueTimer() {
    post_([&window = window_] { window.enableQueueTimer(); });
}

void WorkerLink::stopQueueTimer() {
    post_([&window = window_] { window.stopQueueTimer(); });
}

void WorkerLink::dodelete(const std::string& key) {
    post_([&window = window_, key] { window.dodelete(key); });
}

void WorkerLink::setProgressValue(int value) {
    // An out-of-range value, such as 101, changes neither the kept value nor the bar.
    if (value < 0 || value > 100) {
        return;
    }
    progress_ = value;
    post_([&window = window_, value] { window.setProgressValue(value); });
}

void WorkerLink::setPauseCaption(const std::string& caption) {
    pauseCaption_ = caption;
    post_([&window = window_, caption] { window.setPauseCaption(caption); });
}

void WorkerLink::processEvents() {
    for (;;) {
        std::function<void()> next;
        {
            // The lock ends with this block, before next() runs, so a command may itself call
            // command() without deadlock.
            const std::lock_guard<std::mutex> hold(mutex_);
            if (commands_.empty()) {
                return;
            }
            next = std::move(commands_.front());
            commands_.pop_front();
        }
        next();
    }
}

void WorkerLink::command(std::function<void()> run) {
    const std::lock_guard<std::mutex> hold(mutex_);
    commands_.push_back(std::move(run));
}

}  // namespace korvane
