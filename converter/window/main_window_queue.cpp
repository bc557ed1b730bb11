// Queue control: starting the worker, the one-second queue timer between jobs, Pause, Stop,
// Stop All, Clear, Delete and the blinking hint. Everything runs on the one UI thread; while a
// tool runs, these handlers are called from inside the worker's wait (processEvents).

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "converter/driver/worker.h"
#include "converter/queue/source_deletion.h"
#include "converter/window/main_window.h"

namespace korvane {

void MainWindow::flushqueue() {
    if (isrunning_) {
        return;  // the new jobs wait for their turn
    }
    if (quitprog_) {
        close();
        return;
    }
    ui_.clearall->setEnabled(false);
    isrunning_ = true;
    // The worker runs the whole job before Form_Load returns; the buttons reach it meanwhile
    // through worker_.
    Form1 worker(*this, analysisStage);
    worker_ = &worker;
    worker.Form_Load();
    worker_ = nullptr;
}

void MainWindow::queuetimer_Timer() {
    // A job's end arms this timer and returns up its call chain; should a tick come while that
    // worker is still unwinding, the next one starts the queue instead of nesting a job in it.
    if (worker_) {
        return;
    }
    isrunning_ = false;
    ui_.queuetimer->stop();
    flushqueue();
}

std::string MainWindow::status() const {
    return worker_ ? queue_.column(worker_->listkey, colStatus) : std::string();
}

void MainWindow::setStatus(const std::string& text) {
    if (worker_) {
        queue_.setColumn(worker_->listkey, colStatus, text);
    }
}

void MainWindow::pausebtn_Click() {
    // Only while a tool runs: between two tools there is nothing to suspend.
    if (!worker_ || worker_->stopproc || !isrunning_ || worker_->runningthrid == 0) {
        return;
    }
    if (pauseCaption() == "Pause") {
        worker_->pauseTool();
        setPauseCaption("Resume");
        pstatus_ = status();
        setStatus("Paused");
    } else {
        setStatus(pstatus_);
        worker_->resumeTool();
        setPauseCaption("Pause");
    }
}

void MainWindow::stopbtn_Click() {
    if (!worker_ || worker_->stopproc || !isrunning_) {
        return;
    }
    ui_.stopbtn->setEnabled(false);
    ui_.stopall->setEnabled(false);
    ui_.pausebtn->setEnabled(false);
    // A paused tool is resumed first, so the kept status comes back before "Stopping".
    if (pauseCaption() == "Resume") {
        pausebtn_Click();
    }
    worker_->stopproc = true;
    setStatus("Stopping");
    if (worker_->runningprocid != 0) {
        worker_->killTool();
    }
}

void MainWindow::stopall_Click() {
    for (int position = 1; position <= queue_.count(); ++position) {
        if (queue_.column(position, colStatus) == "Queued") {
            queue_.setColumn(position, colStatus, "Cancelled");
        }
    }
    stopbtn_Click();
}

void MainWindow::clearall_Click() {
    queue_.clear(isrunning_);
    ui_.clearall->setEnabled(false);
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

void MainWindow::Timer1_Timer() {
    const QString caption = ui_.Label13->text();
    ui_.Label13->setText(caption.startsWith("**") ? caption.mid(1) : "*" + caption);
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

void MainWindow::dodelete(const std::string& key) {
    // Called once per finished job, right after its final status.
    if (key == runningKey_) {
        progress_.jobEnded(now());
        runningKey_.clear();
        ui_.ProgressBar1->setValue(progress_.jobValue());
    }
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
