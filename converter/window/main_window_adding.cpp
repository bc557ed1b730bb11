// The Add File and Add Directory pages: choosing sources and destinations, and queueing.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/file_helpers.h"
#include "converter/queue/source_names.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

}  // namespace

void MainWindow::choosefile_Click() {
    const std::string chosen = desktop_.BrowseForSourceFile();
    if (!chosen.empty() && FileExists(chosen)) {
        // A set is queued through its first volume or first segment; a first volume that is
        // missing leaves the field as it was.
        const std::string path = FirstTsSegment(FirstRarVolume(chosen));
        if (!path.empty() && FileExists(path)) {
            ui_.filesource->setText(QString::fromStdString(path));
        }
    }
    refreshfilebutton();
}

void MainWindow::choosedir_Click() {
    const std::optional<std::string> folder = desktop_.BrowseForFolder();
    if (folder && FolderExists(*folder)) {
        ui_.dirsource->setText(QString::fromStdString(*folder));
    }
    refreshdirbutton();
}

void MainWindow::choosedest_Click() {
    const std::optional<std::string> folder = desktop_.BrowseForFolder();
    if (folder && FolderExists(*folder)) {
        store_.save("destdir", *folder);
        ui_.dirdest->setText(QString::fromStdString(*folder));
        ui_.filedest->setText(QString::fromStdString(*folder));
    }
    refreshdirbutton();
    refreshfilebutton();
}

void MainWindow::choosetemp_Click() {
    const std::optional<std::string> folder = desktop_.BrowseForFolder();
    if (folder && FolderExists(*folder)) {
        settempfolder(*folder);
    }
}

void MainWindow::refreshfilebutton() {
    ui_.addfile->setEnabled(!ui_.filedest->text().isEmpty() && !ui_.filesource->text().isEmpty());
}

void MainWindow::refreshdirbutton() {
    ui_.adddir->setEnabled(!ui_.dirdest->text().isEmpty() && !ui_.dirsource->text().isEmpty());
}

JobSettings MainWindow::snapshot() const {
    JobSettings s;
    s.audlang = ui_.audlang->currentIndex();
    s.splitsize = ui_.splitsize->currentIndex();
    s.transcode = ui_.transcode->currentIndex();
    s.sublang = ui_.sublang->currentIndex();
    s.newfileext = ui_.newfileext->currentIndex();
    s.vcodec = ui_.vcodec->currentIndex();
    s.outputtype = ui_.outputtype->currentIndex();
    s.usem2ts = ui_.usem2ts->isChecked();
    s.usepcm = ui_.usepcm->isChecked();
    s.use448 = ui_.use448->isChecked();
    s.subalways = ui_.subalways->isChecked();
    s.subsrt = ui_.subsrt->isChecked();
    s.overscan = ui_.overscan->isChecked();
    s.largesubs = ui_.largesubs->isChecked();
    s.repairac3 = ui_.repairac3->isChecked();
    s.nodtsinpcm = ui_.nodtsinpcm->isChecked();
    s.tempdir = TextOf(ui_.tempdir);
    // Both pages' destination fields always hold the same folder.
    s.destdir = TextOf(ui_.dirdest);
    return s;
}

ScanOptions MainWindow::scanOptions() const {
    ScanOptions options;
    options.nosamples = ui_.nosamples->isChecked();
    options.skipexisting = ui_.skipexisting->isChecked();
    options.subdirs = ui_.subdirs->isChecked();
    options.deletedir = ui_.deletedir->isChecked();
    return options;
}

void MainWindow::addfile_Click() {
    if (!checkconfig()) {
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
        return;
    }
    // Re-adding a file whose output is there would replace that output without a word.
    if (!confirmoverwrite(TextOf(ui_.filesource), TextOf(ui_.filedest))) {
        return;
    }
    JobSettings settings = snapshot();
    settings.destdir = TextOf(ui_.filedest);
    doaddfile(queue_, TextOf(ui_.filesource), settings, ui_.deletefile->isChecked());
    ui_.filesource->clear();
    refreshfilebutton();
    flushqueue();
}

void MainWindow::adddir_Click() {
    if (!checkconfig()) {
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
        return;
    }
    const std::string folder = TextOf(ui_.dirsource);
    scandir(queue_, folder, snapshot(), scanOptions(), folder);
    ui_.dirsource->clear();
    refreshdirbutton();
    flushqueue();
}

}  // namespace korvane
