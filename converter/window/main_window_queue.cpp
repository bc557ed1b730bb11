// Queue control: the buttons and the one-second queue timer go to the shared QueueControl;
// Clear and Delete are the window's own. The worker runs on a thread of its
// own: the WindowLink calls below reach the window as queued events, on the window's thread.

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "converter/queue/source_deletion.h"
#include "converter/window/main_window.h"

namespace korvane {

void MainWindow::flushqueue() {
    // Whatever starts the queue (Add, a drop, Retry, the button) answers the notice.
    if (!interruptedKey_.empty()) {
        startRestoredQueue();
    }
    control_.flushqueue();
}

void MainWindow::queuetimer_Timer() {
    control_.queuetimer();
}

void MainWindow::pausebtn_Click() {
    control_.pause();
}

void MainWindow::stopbtn_Click() {
    control_.stop();
}

void MainWindow::stopall_Click() {
    control_.stopAll();
}

void MainWindow::clearall_Click() {
    queue_.clear(isrunning());
    ui_.clearall->setEnabled(false);
    // The bar told of rows that are gone now.
    if (!progress_.running()) {
        ui_.ProgressBar1->setValue(0);
    }
}

void MainWindow::delitem_Click() {
    // With no row selected (the list was cleared after the click) there is nothing to cancel.
    if (QTreeWidgetItem* item = ui_.ListView1->currentItem()) {
        queue_.cancel(item->data(0, Qt::UserRole).toString().toStdString());
    }
    ui_.delitem->setEnabled(false);
}

void MainWindow::ListView1_ItemClick(const std::string& key) {
    ui_.delitem->setEnabled(queue_.column(key, colStatus) == "Queued");
}

std::string MainWindow::tempdir() const {
    return ui_.tempdir->text().toStdString();
}

QPushButton* MainWindow::buttonOf(Button button) const {
    switch (button) {
        case Button::stopbtn:
            return ui_.stopbtn;
        case Button::stopall:
            return ui_.stopall;
        case Button::pausebtn:
            return ui_.pausebtn;
        case Button::clearall:
            return ui_.clearall;
    }
    return nullptr;
}

void MainWindow::setButtonEnabled(Button button, bool enabled) {
    buttonOf(button)->setEnabled(enabled);
}

void MainWindow::enableQueueTimer() {
    ui_.queuetimer->start();
}

void MainWindow::stopQueueTimer() {
    ui_.queuetimer->stop();
}

void MainWindow::dodelete(const std::string& key) {
    // Called once per finished job, right after its final status.
    if (key == runningKey_) {
        progress_.jobEnded(now());
        runningKey_.clear();
        // A full bar says the film is there; a job that ended without one leaves it empty.
        const std::string status = queue_.column(key, colStatus);
        const bool done = status.rfind("Completed", 0) == 0 || status == "Skipped";
        ui_.ProgressBar1->setValue(done ? progress_.jobValue() : 0);
        if (done) {
            lastOutputFolder_ = queue_.column(key, colDestDir);
        }
        showJobProgress();
    }
    const JobQueue::Lock hold = queue_.lock();
    korvane::dodelete(queue_, key, env_.programFolder);
}

std::string MainWindow::pauseCaption() const {
    return ui_.pausebtn->text().toStdString();
}

void MainWindow::setPauseCaption(const std::string& caption) {
    ui_.pausebtn->setText(QString::fromStdString(caption));
}

void MainWindow::processEvents() {
    QCoreApplication::processEvents();
}

}  // namespace korvane
