// What the user follows while the queue runs: the bar for the whole job across its phases,
// which job of how many and the time left beside it, and a desktop notification when the queue
// has ended.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

#include "converter/window/main_window.h"

namespace korvane {

namespace {

// freedesktop.org Desktop Notifications Specification, org.freedesktop.Notifications.Notify.
// Sent without waiting for an answer: without a notification service nothing happens.
void DesktopNotification(const std::string& summary, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    call << QString("korvane") << 0u << QString("korvane") << QString::fromStdString(summary)
         << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
    bus.send(call);
}

bool IsFinal(const std::string& status) {
    return status != "Queued" && status != "Cancelled";
}

}  // namespace

double MainWindow::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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
            if (status.rfind("Completed", 0) == 0 || status == "Skipped") {
                ++done;
            } else if (IsFinal(status)) {
                ++failed;
            }
        }
        progress_.runEnded();
        runningKey_.clear();
        showJobProgress();
        const std::string body = std::to_string(done) + " converted or skipped, " +
                                 std::to_string(failed) + " not converted";
        if (notify) {
            notify("korvane: the queue has ended", body);
        } else {
            DesktopNotification("korvane: the queue has ended", body);
        }
    }
}

std::string MainWindow::progressText() const {
    if (!progress_.running()) {
        return {};
    }
    int waiting = 0;
    for (int position = 1; position <= queue_.count(); ++position) {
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
        ui_.jobinfo->setText(QString::fromStdString(progressText()));
    }
}

}  // namespace korvane
