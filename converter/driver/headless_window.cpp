#include "headless_window.h"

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
    worker.Form_Load();
}

void HeadlessWindow::runQueue(int timerDelayMs) {
    flushqueue();
    while (queuetimer_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timerDelayMs));
        // The queue timer's tick.
        isrunning_ = false;
        queuetimer_ = false;
        flushqueue();
    }
}

}  // namespace korvane
