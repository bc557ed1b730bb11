// Drag and drop: files and folders dropped from a file manager are queued as the Add File and
// Add Directory pages queue them. Only local files count; a URL of another machine or a web
// page is not a source. Files handed over by a second launch take the same road.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

// The local files of a drag, in the order the file manager lists them.
std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

bool IsSource(const std::string& path) {
    return EndsWithNoCase(path, ".mkv") || EndsWithNoCase(path, ".ts") ||
           EndsWithNoCase(path, ".rar");
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalPaths(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (paths.empty()) {
        return;
    }
    event->acceptProposedAction();
    // Queueing may start a whole job; the file manager must not wait for it to hear that the
    // drop is done.
    QTimer::singleShot(0, this, [this, paths] { HandleDroppedFiles(paths); });
}

void MainWindow::HandleDroppedFiles(const std::vector<std::string>& paths) {
    if (ui_.dirdest->text().isEmpty()) {
        desktop_.MsgBox("You must choose a destination folder before dropping any files!",
                        DesktopServices::kWarning);
        return;
    }
    if (!checkconfig()) {
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
        return;
    }
    for (const std::string& path : paths) {
        std::string name = path;
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        gotdrop(TrimSpaces(name));
    }
    refreshdirbutton();
    refreshfilebutton();
    flushqueue();
}

void MainWindow::gotdrop(const std::string& droppath) {
    if (FileExists(droppath)) {
        // A dropped file is queued as it is: no first-volume rewrite, no sample check.
        if (IsSource(droppath) && confirmoverwrite(droppath, ui_.filedest->text().toStdString())) {
            JobSettings settings = snapshot();
            settings.destdir = ui_.filedest->text().toStdString();
            doaddfile(queue_, droppath, settings, ui_.deletefile->isChecked());
        }
        return;
    }
    if (FolderExists(droppath)) {
        // The dropped folder stands in the source folder field for the time of the scan and is
        // the jobs' source folder.
        ui_.dirsource->setText(QString::fromStdString(droppath));
        scandir(queue_, droppath, snapshot(), scanOptions(), droppath);
        ui_.dirsource->clear();
    }
}

void MainWindow::openFiles(const std::vector<std::string>& paths) {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    if (!paths.empty()) {
        HandleDroppedFiles(paths);
    }
}

void MainWindow::refreshDropHint() {
    if (!ui_.drophint) {
        return;
    }
    QWidget* viewport = ui_.ListView1->viewport();
    ui_.drophint->setGeometry(viewport->rect());
    ui_.drophint->setVisible(queue_.count() == 0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.ListView1->viewport() && event->type() == QEvent::Resize) {
        refreshDropHint();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvane
