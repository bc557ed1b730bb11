// What the user follows while the queue runs: the bar for the whole job across its phases,
// which job of how many and the time left beside it, and a desktop notification when the queue
// has ended.

#include <QDBusConnection>
#include <QLabel>
#include <QProgressBar>

#include <chrono>
#include <utility>

#include "converter/window/desktop_notifier.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

// Asked only after the converted and skipped rows are taken out, so whatever passes here counts as
// not converted.
bool IsFinal(const std::string& status) {
    return status != "Queued" && status != "Cancelled";
}

}  // namespace

// Seconds on the steady clock: only differences between two readings mean anything, and setting
// the system time does not disturb them.
double MainWindow::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes the running tool's own percentage and drops values outside 0 to 100. The raw value is kept
// for progressValue, while the bar shows it converted to the whole job's scale during a run.
void MainWindow::setProgressValue(int value) {
    if (value < 0 || value > 100) {
        return;
    }
    toolProgress_ = value;
    ui_.ProgressBar1->setValue(progress_.running() ? progress_.toolProgress(value) : value);
    showJobProgress();
}

int MainWindow::progressValue() const {
    return toolProgress_;
}

void MainWindow::trackProgress(int position, int column, const std::string& status) {
    if (column != colStatus) {
        return;
    }
    const JobRow* row = queue_.at(position);
    if (!row) {
        return;
    }
    // dodelete clears runningKey_ when a job ends, so a retried row counts as a new job here.
    // Later statuses of the same row, a repeated "Processing" included, go to statusChanged
    // instead.
    if (status == "Processing" && row->key != runningKey_) {
        runningKey_ = row->key;
        progress_.jobStarted(now());
        ui_.ProgressBar1->setValue(0);
    } else if (row->key == runningKey_) {
        progress_.statusChanged(status);
    }
    showJobProgress();
}

void MainWindow::setIsrunning(bool running) {
    control_.setIsrunning(running);
    // The worker found nothing left to do: the queue has ended.
    if (!running && progress_.running()) {
        int done = 0;
        int failed = 0;
        for (int position = 1; position <= queue_.count(); ++position) {
            const std::string status = queue_.column(position, colStatus);
            // rfind with position 0 tests the start only, so a longer text beginning with
            // "Completed" counts too. Rows reading "Completed", "Skipped", "Queued" and
            // "Cancelled" give 2 done and 0 failed.
            if (status.rfind("Completed", 0) == 0 || status == "Skipped") {
                ++done;
            } else if (IsFinal(status)) {
                ++failed;
            }
        }
        // Must come before showJobProgress, since progressText asks progress_ whether a run is on.
        progress_.runEnded();
        runningKey_.clear();
        showJobProgress();
        const std::string body = std::to_string(done) + " converted or skipped, " +
                                 std::to_string(failed) + " not converted";
        // Taken and emptied in one step, so the next run cannot offer this run's folder. The
        // button's lambda below needs its own copy for the same reason.
        const std::string folder = std::exchange(lastOutputFolder_, std::string());
        if (notify) {
            notify("korvane: the queue has ended", body);
        } else {
            // The session bus is used only if no notifier was set up earlier through
            // useNotificationBus.
            if (!notifier_) {
                useNotificationBus(QDBusConnection::sessionBus());
            }
            notifier_->show("korvane: the queue has ended", body,
                            folder.empty() ? std::string() : "Open Output Folder",
                            [this, folder] { desktop_.ShellOpen(folder); });
        }
    }
}

void MainWindow::useNotificationBus(const QDBusConnection& bus) {
    // Deleting null does nothing, so the first call needs no check.
    delete notifier_;
    notifier_ = new DesktopNotifier(bus, this);
}

std::string MainWindow::progressText() const {
    if (!progress_.running()) {
        return {};
    }
    int waiting = 0;
    for (int position = 1; position <= queue_.count(); ++position) {
        // The comparison adds 1 for each row still queued and 0 for the others.
        waiting += queue_.column(position, colStatus) == "Queued";
    }
    std::string text = progress_.jobText(waiting);
    if (const std::optional<double> left = progress_.secondsLeft(waiting, now())) {
        text += ", " + DescribeTimeLeft(*left);
    }
    return text;
}

void MainWindow::showJobProgress() {
    if (ui_.jobinfo) {
        const QString text = QString::fromStdString(progressText());
        ui_.jobinfo->setText(text);
        ui_.jobinfo->setToolTip(text);
    }
}

}  // namespace korvane
