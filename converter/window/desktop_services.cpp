/*
 * Puts the application's questions to the user through Qt's dialogs and turns the answers into
 * plain strings and enum values. The three Browse methods share lastFolder_: each opens at
 * startFolder(), a choice moves it, and a cancelled dialog leaves it as it was. Web addresses are
 * passed on to the desktop.
 */
#include "converter/window/desktop_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace korvane {

namespace {

QString Qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

DesktopServices::Answer QtDesktopServices::MsgBox(const std::string& text, Style style) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (style.icon) {
        case Icon::stop:
            icon = QMessageBox::Critical;
            break;
        case Icon::exclamation:
            icon = QMessageBox::Warning;
            break;
        case Icon::information:
            icon = QMessageBox::Information;
            break;
        case Icon::question:
            icon = QMessageBox::Question;
            break;
    }
    QMessageBox box(icon, kTitle, Qs(text),
                    style.yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Enter presses the default button: OK in a plain message, No where noByDefault is set, Yes in
    // other questions.
    box.setDefaultButton(!style.yesNo        ? QMessageBox::Ok
                         : style.noByDefault ? QMessageBox::No
                                             : QMessageBox::Yes);
    const int answer = box.exec();
    // A plain message gives ok however it was closed. A question gives yes only for the Yes
    // button, so closing the box counts as no.
    if (!style.yesNo) {
        return Answer::ok;
    }
    return answer == QMessageBox::Yes ? Answer::yes : Answer::no;
}

std::optional<std::string> QtDesktopServices::BrowseForFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), "Please choose a folder.", Qs(startFolder()));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    std::string path = folder.trimmed().toStdString();
    // The size test keeps the root "/" whole, while "/films/" would become "/films".
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    lastFolder_ = path;
    return path;
}

namespace {

// Each entry's own text already names its patterns; Qt reads the last group as the filter.
const char* const kSourceFilters =
    "All Supported Files (*.mkv, *.rar, *.ts) (*.mkv *.rar *.ts);;"
    "MKV Files (*.mkv) (*.mkv);;"
    "RAR Files (*.rar) (*.rar);;"
    "TS Files (*.ts) (*.ts)";

}  // namespace

std::vector<std::string> QtDesktopServices::BrowseForSourceFiles() {
    const QStringList files =
        QFileDialog::getOpenFileNames(QApplication::activeWindow(), "Select your Source Files",
                                      Qs(startFolder()), kSourceFilters);
    std::vector<std::string> chosen;
    for (const QString& file : files) {
        if (!file.trimmed().isEmpty()) {
            chosen.push_back(file.trimmed().toStdString());
        }
    }
    // The first file's folder stands for the whole pick.
    if (!files.isEmpty()) {
        lastFolder_ = QFileInfo(files.front()).absolutePath().toStdString();
    }
    return chosen;
}

std::string QtDesktopServices::BrowseForSourceFile() {
    const QString file = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), "Select your Source File", Qs(startFolder()), kSourceFilters);
    if (!file.isEmpty()) {
        lastFolder_ = QFileInfo(file).absolutePath().toStdString();
    }
    return file.trimmed().toStdString();
}

std::string QtDesktopServices::startFolder() const {
    // The folder may have been deleted or unmounted since the last choice, so it is checked each
    // time and the home folder takes its place.
    if (!lastFolder_.empty() && QFileInfo(Qs(lastFolder_)).isDir()) {
        return lastFolder_;
    }
    return QDir::homePath().toStdString();
}

bool QtDesktopServices::ShellOpen(const std::string& address) {
    // fromUserInput also takes an address without a scheme and completes it.
    return QDesktopServices::openUrl(QUrl::fromUserInput(Qs(address)));
}

}  // namespace korvane
