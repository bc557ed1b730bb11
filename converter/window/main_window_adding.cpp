// The Add File and Add Directory pages: choosing sources and destinations, and queueing.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <vector>

#include "common/file_helpers.h"
#include "converter/queue/scan_folder.h"
#include "converter/queue/source_names.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

// Fills the two Add pages and turns what they show into queued jobs. The choose methods put a
// Browse result in a field and then refresh the Add buttons, which stay disabled until there is a
// source and a destination folder that exists. The queueing methods keep one order: checkconfig
// first, then a snapshot of the options, then doaddfile or scandir on queue_, and flushqueue at
// the end. A failed check leads back to the Configuration page with nothing queued. Chosen files
// ask before an output is replaced, while a folder leaves that to the scan options.
std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

std::string Films(int count) {
    return std::to_string(count) + (count == 1 ? " film" : " films");
}

// Why a folder gave no job: a scan that adds nothing must not look like one that did.
std::string NothingAddedText(const std::string& folder, const std::string& dest,
                             const ScanSkips& skips) {
    // Each skip count above zero adds its own line. With found 3, converted 1 and samples 2 the
    // text gets one line about "1 film" already converted and one about "2 films" left out as
    // samples.
    std::string text = "Nothing was added from " + folder + ":";
    if (skips.found == 0) {
        return text + "\nit holds no MKV, RAR or TS files.";
    }
    if (skips.converted > 0) {
        text += "\n" + Films(skips.converted) + " already converted in " + dest +
                " (\"Ignore Already Converted\" is on).";
    }
    if (skips.samples > 0) {
        text +=
            "\n" + Films(skips.samples) + " left out as samples (\"Ignore Sample Files\" is on).";
    }
    return text;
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
        // One choice serves both pages, so it is stored once and shown in both fields. setText
        // emits neither textEdited nor editingFinished, so the note about a missing folder and
        // both Add buttons are brought up to date by hand.
        store_.save("destdir", *folder);
        ui_.dirdest->setText(QString::fromStdString(*folder));
        ui_.filedest->setText(QString::fromStdString(*folder));
        showMissingDestination({});
    }
    refreshdirbutton();
    refreshfilebutton();
}

void MainWindow::choosetemp_Click() {
    const std::optional<std::string> folder = desktop_.BrowseForFolder();
    if (folder && FolderExists(*folder)) {
        // settempfolder may refuse the folder or ask about it. It saves and fills the field
        // itself, so its result needs no handling here.
        settempfolder(*folder);
    }
}

void MainWindow::refreshfilebutton() {
    // The folder is tested in the form TypedPath gives it, so "~/films" enables Add while it is
    // still being typed if that folder is in the home directory.
    ui_.addfile->setEnabled(!ui_.filedest->text().isEmpty() &&
                            FolderExists(TypedPath(ui_.filedest->text())) &&
                            !ui_.filesource->text().isEmpty());
}

void MainWindow::refreshdirbutton() {
    ui_.adddir->setEnabled(!ui_.dirdest->text().isEmpty() &&
                           FolderExists(TypedPath(ui_.dirdest->text())) &&
                           !ui_.dirsource->text().isEmpty());
}

// Combo boxes are recorded by list position, not by text, so reordering a list changes what a
// recorded number means.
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
        // A no queues nothing and leaves the source in its field.
        return;
    }
    JobSettings settings = snapshot();
    // The job takes the destination shown on its own page, in place of the one snapshot read from
    // the directory page.
    settings.destdir = TextOf(ui_.filedest);
    doaddfile(queue_, TextOf(ui_.filesource), settings, ui_.deletefile->isChecked());
    ui_.filesource->clear();
    refreshfilebutton();
    flushqueue();
}

void MainWindow::addfiles_Click() {
    ui_.TabStrip1->setCurrentIndex(kTabAddFile);
    // Switching pages emits currentChanged, and TabStrip1_Click may send the window straight back
    // to Configuration. Reading the index again keeps a file dialog from opening after the
    // settings were refused.
    if (ui_.TabStrip1->currentIndex() != kTabAddFile) {
        return;
    }
    // Without a destination there is nowhere to queue to: the choice fills the Source field and
    // the page says what is missing.
    if (ui_.filedest->text().isEmpty()) {
        choosefile_Click();
        return;
    }
    const std::vector<std::string> chosen = desktop_.BrowseForSourceFiles();
    if (!chosen.empty()) {
        queuechosenfiles(chosen);
    }
}

void MainWindow::queuechosenfiles(const std::vector<std::string>& chosen) {
    if (!checkconfig()) {
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
        return;
    }
    const std::string dest = TextOf(ui_.filedest);
    JobSettings settings = snapshot();
    settings.destdir = dest;
    std::vector<std::string> queued;
    for (const std::string& file : chosen) {
        if (!FileExists(file)) {
            continue;
        }
        // As with one chosen file: a set is queued once, through its first volume or segment.
        const std::string path = FirstTsSegment(FirstRarVolume(file));
        if (path.empty() || !FileExists(path) ||
            std::find(queued.begin(), queued.end(), path) != queued.end()) {
            continue;
        }
        // The path is remembered before the question is asked, so two volumes of one set picked
        // together lead to one question and at most one job, also when the answer is no.
        queued.push_back(path);
        if (confirmoverwrite(path, dest)) {
            doaddfile(queue_, path, settings, ui_.deletefile->isChecked());
        }
    }
    refreshfilebutton();
    flushqueue();
}

void MainWindow::adddir_Click() {
    if (!checkconfig()) {
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
        return;
    }
    // Copied before the field is cleared, because the message below still has to name the folder.
    const std::string folder = TextOf(ui_.dirsource);
    ScanSkips skips;
    // An empty result means that the scan added no job; skips then holds the counts that explain
    // why.
    const bool added = !scandir(queue_, folder, snapshot(), scanOptions(), folder, &skips).empty();
    ui_.dirsource->clear();
    if (!added) {
        desktop_.MsgBox(NothingAddedText(folder, TextOf(ui_.dirdest), skips),
                        DesktopServices::kInformation);
    }
    refreshdirbutton();
    flushqueue();
}

}  // namespace korvane
