// What a row of the queue offers on its menu (and Show Log on a double-click): its log, Retry,
// Move Up and Down, Remove and its output folder. The queue is kept in the user's state folder
// after every change, and read back at the next start.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "converter/queue/saved_queue.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

bool Finished(const std::string& status) {
    return status.rfind("Completed", 0) == 0 || status.rfind("Skipped", 0) == 0;
}

}  // namespace

std::string MainWindow::selectedKey() const {
    const QTreeWidgetItem* item = ui_.ListView1->currentItem();
    return item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

MainWindow::RowActions MainWindow::rowActions(const std::string& key) const {
    RowActions can;
    const std::optional<JobRow> row = queue_.copyOf(key);
    if (!row) {
        return can;
    }
    const std::string& status = row->columns[colStatus];
    const bool running = queue_.running() == key;
    const int position = queue_.positionOf(key);
    can.showLog = !row->log.empty();
    can.retry = !running && status != "Queued" && !Finished(status);
    can.moveUp = position > 1;
    can.moveDown = position < queue_.count();
    can.remove = !running;
    can.openFolder = Finished(status);
    return can;
}

bool MainWindow::showLog(const std::string& key) {
    const std::optional<JobRow> row = queue_.copyOf(key);
    return row && !row->log.empty() && desktop_.ShellOpen(row->log);
}

bool MainWindow::retryRow(const std::string& key) {
    if (!queue_.retry(key)) {
        return false;
    }
    flushqueue();
    return true;
}

bool MainWindow::openOutputFolder(const std::string& key) {
    const std::string folder = queue_.column(key, colDestDir);
    return !folder.empty() && desktop_.ShellOpen(folder);
}

void MainWindow::showRowMenu(const QPoint& at) {
    QTreeWidgetItem* item = ui_.ListView1->itemAt(at);
    if (!item) {
        return;
    }
    ui_.ListView1->setCurrentItem(item);
    const std::string key = item->data(0, Qt::UserRole).toString().toStdString();
    const RowActions can = rowActions(key);
    QMenu menu(this);
    const auto add = [&](const char* text, bool enabled, std::function<void()> run) {
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, this, std::move(run));
    };
    add("Show Log", can.showLog, [this, key] { showLog(key); });
    add("Open Output Folder", can.openFolder, [this, key] { openOutputFolder(key); });
    menu.addSeparator();
    add("Retry", can.retry, [this, key] { retryRow(key); });
    add("Move Up", can.moveUp, [this, key] { queue_.move(key, -1); });
    add("Move Down", can.moveDown, [this, key] { queue_.move(key, 1); });
    add("Remove", can.remove, [this, key] { queue_.remove(key); });
    menu.exec(ui_.ListView1->viewport()->mapToGlobal(at));
}

void MainWindow::connectRows() {
    ui_.ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showRowMenu(at); });
    connect(ui_.ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        showLog(item->data(0, Qt::UserRole).toString().toStdString());
    });
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(200);
    connect(saveTimer_, &QTimer::timeout, this, [this] { saveQueue(); });
}

void MainWindow::saveQueue() {
    if (queuePath_.empty()) {
        return;  // nothing was read back yet: an empty start must not wipe a saved queue
    }
    const std::string running = queue_.running();
    const bool suspect = !interruptedKey_.empty() && queue_.positionOf(interruptedKey_) > 0;
    SaveQueue(queue_, running.empty() && suspect ? interruptedKey_ : running, queuePath_);
}

void MainWindow::restoreQueue() {
    const std::string path = SavedQueuePath();
    const QueueLoad load = LoadQueue(queue_, path);
    if (load.writable) {
        queuePath_ = path;
    }
    if (!load.problem.empty()) {
        ui_.queuenotice->setText(QString::fromStdString(load.problem));
        ui_.queuenotice->show();
    }
    if (load.rows == 0) {
        return;
    }
    const std::string& interrupted = load.interrupted;
    bool waiting = false;
    for (int position = 1; position <= queue_.count() && !waiting; ++position) {
        waiting = queue_.column(position, colStatus) == "Queued";
    }
    if (!waiting) {
        return;
    }
    if (interrupted.empty()) {
        // The last run ended its jobs before it went: the waiting ones go on.
        QTimer::singleShot(0, this, [this] { flushqueue(); });
        return;
    }
    // korvane died during a job. Should that film be the cause, starting it again by itself
    // would end korvane at every start: the queue waits for the user.
    interruptedKey_ = interrupted;
    ui_.queuenotice->setText(QString::fromStdString(
        (load.problem.empty() ? std::string() : load.problem + "\n") +
        "korvane ended while converting \"" + queue_.column(interrupted, colFileName) +
        "\" and did not finish it. The queue waits: remove or move that "
        "row if it was the cause, then start the queue."));
    ui_.queuenotice->show();
    ui_.startqueue->show();
}

void MainWindow::startRestoredQueue() {
    interruptedKey_.clear();
    ui_.queuenotice->hide();
    ui_.startqueue->hide();
}

}  // namespace korvane
