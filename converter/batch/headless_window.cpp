#include "converter/batch/headless_window.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "converter/pipeline/pipeline.h"

namespace korvane {

HeadlessWindow::HeadlessWindow(std::string appdir, std::string tempdir)
    : appdir_(std::move(appdir)),
      tempdir_(std::move(tempdir)),
      control_(*this, [this] { return ConverterStages(analysisStage); }) {}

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

void HeadlessWindow::runQueue(int timerDelayMs) {
    control_.flushqueue();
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
        control_.queuetimer();
    }
}

}  // namespace korvane
