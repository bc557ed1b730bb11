// What a desktop user expects of a window besides the pages: a menu with the usual shortcuts,
// an icon, paths that can be typed or pasted, and a question before an output is replaced.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/system_helpers.h"
#include "converter/queue/option_lists.h"
#include "converter/queue/scan_folder.h"
#include "converter/queue/source_names.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

// Adds the menu, the icon, typed paths and the overwrite question to the window. TypedPath turns
// typed or pasted text into a plain path, and connectTypedPaths uses it on each path field when
// editing ends, either accepting the path or putting back one that holds. Destinations are also
// checked at each keystroke: showMissingDestination keeps an absent folder in missingDest_, from
// which createDestination later makes it. Both destination fields and the stored "destdir" are set
// together when a folder is accepted.
std::string TypedPath(const QString& typed) {
    QString text = typed.trimmed();
    if (text.startsWith("file:")) {
        text = QUrl(text).toLocalFile();
    } else if (text == "~" || text.startsWith("~/")) {
        // Only the "~" is replaced: "~/films" keeps "/films" after the home folder. A form such as
        // "~name" does not match and stays as typed.
        text = QDir::homePath() + text.mid(1);
    }
    std::string path = text.toStdString();
    // "/media/usb//" becomes "/media/usb", so that comparing with a stored path is not upset by a
    // slash at the end. The size test leaves the root "/" whole.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

QIcon WindowIcon() {
    // The same picture as the desktop entry's icon: a screen with a play sign and a bar.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shapes are laid out on a 64 by 64 grid and scaled to each size. At 16 the factor is
        // 0.25, so the screen, 58 units wide, takes 14.5 pixels.
        painter.scale(size / 64.0, size / 64.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1a, 0x2a, 0x5e));
        painter.drawRoundedRect(QRectF(3, 8, 58, 48), 7, 7);
        painter.setBrush(QColor(0x3a, 0x6f, 0xd8));
        painter.drawRoundedRect(QRectF(9, 14, 46, 30), 3, 3);
        QPainterPath play;
        play.moveTo(25, 20);
        play.lineTo(41, 29);
        play.lineTo(25, 38);
        play.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(play);
        painter.setBrush(QColor(0xff, 0xc4, 0x39));
        painter.drawRoundedRect(QRectF(9, 47, 30, 4), 2, 2);
        // Painting has to end before the pixmap is handed to the icon, as a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void MainWindow::buildMenu(QVBoxLayout* root) {
    auto* bar = new QMenuBar;
    QMenu* file = bar->addMenu("&File");
    QAction* addFile = file->addAction("Add &File...", this, [this] { addfiles_Click(); });
    addFile->setShortcut(QKeySequence::Open);
    QAction* addFolder = file->addAction("Add &Directory...", this, [this] {
        ui_.TabStrip1->setCurrentIndex(kTabAddDirectory);
        // The page change may have been undone by TabStrip1_Click when the settings conflict, so
        // the folder dialog opens only if the page really is showing.
        if (ui_.TabStrip1->currentIndex() == kTabAddDirectory) {
            choosedir_Click();
        }
    });
    addFolder->setShortcut(QKeySequence("Ctrl+Shift+O"));
    file->addSeparator();
    QAction* quit = file->addAction("&Quit", this, [this] { close(); });
    quit->setShortcut(QKeySequence::Quit);

    QMenu* help = bar->addMenu("&Help");
    QAction* sound = help->addAction("&No Sound? Static?", this, [this] { Label15_Click(); });
    sound->setShortcut(QKeySequence::HelpContents);
    help->addAction("&About korvane", this, [this] {
        desktop_.MsgBox(std::string("korvane ") + kVersion +
                            "\nPS3 Video Converter by Orvik\n\n"
                            "Drop MKV files, RAR archives, TS recordings or whole folders on the "
                            "window to queue them.",
                        DesktopServices::kInformation);
    });
    // Shortcuts work while the menu bar is hidden too (tests, a desktop's global menu).
    for (QAction* action : {addFile, addFolder, quit, sound}) {
        addAction(action);
    }
    root->setMenuBar(bar);
    ui_.menubar = bar;
}

// Returns true when the conversion may go ahead: either no earlier output is found, which asks
// nothing, or the user said yes.
bool MainWindow::confirmoverwrite(const std::string& source, const std::string& destdir) {
    // The index is -1 when nothing is selected. Raising it to 0 first matters, since -1 cast to
    // size_t would be a huge number.
    const size_t entry = static_cast<size_t>(std::max(ui_.newfileext->currentIndex(), 0));
    const std::string extension =
        entry < kExtensionEntries.size() ? std::string(kExtensionEntries[entry]) : "Automatic";
    if (!IsAlreadyConverted(FileNameOf(source), destdir, extension)) {
        return true;
    }
    return desktop_.MsgBox("The destination folder\n" + destdir +
                               "\nalready holds an output converted from\n" + FileNameOf(source) +
                               "\n\nConverting it again replaces that output.\n\n"
                               "Do you want to convert it again?",
                           DesktopServices::kQuestion) == DesktopServices::Answer::yes;
}

void MainWindow::connectTypedPaths() {
    // Typed or pasted paths are taken as a Browse would take them; anything else is refused
    // with a word, and the field shows what holds again.
    const auto refuse = [this](QLineEdit* field, const std::string& typed, const char* what,
                               const QString& holds) {
        desktop_.MsgBox("korvane cannot find the " + std::string(what) + "\n" + typed,
                        DesktopServices::kWarning);
        field->setText(holds);
    };
    connect(ui_.filesource, &QLineEdit::editingFinished, this, [this, refuse] {
        const std::string typed = TypedPath(ui_.filesource->text());
        // As with Browse, a volume or segment typed from the middle of a set is replaced by the
        // first one. An empty field skips the lookup and is accepted, which lets the user clear
        // the source.
        const std::string path = typed.empty() ? typed : FirstTsSegment(FirstRarVolume(typed));
        if (typed.empty() || FileExists(path)) {
            ui_.filesource->setText(QString::fromStdString(path));
        } else {
            refuse(ui_.filesource, typed, "file", QString());
        }
        refreshfilebutton();
    });
    connect(ui_.dirsource, &QLineEdit::editingFinished, this, [this, refuse] {
        const std::string typed = TypedPath(ui_.dirsource->text());
        if (typed.empty() || (FolderExists(typed) && !FileExists(typed))) {
            ui_.dirsource->setText(QString::fromStdString(typed));
        } else {
            refuse(ui_.dirsource, typed, "folder", QString());
        }
        refreshdirbutton();
    });
    for (QLineEdit* field : {ui_.filedest, ui_.dirdest}) {
        // While typing: a folder that is not there is said at once, and Add waits for one that is.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            showMissingDestination(TypedPath(field->text()));
            refreshdirbutton();
            refreshfilebutton();
        });
        connect(field, &QLineEdit::editingFinished, this, [this, field, refuse] {
            const std::string typed = TypedPath(field->text());
            const std::string stored = store_.get("destdir");
            if (!typed.empty() && FolderExists(typed) && !FileExists(typed)) {
                if (typed != stored) {
                    store_.save("destdir", typed);
                }
                ui_.dirdest->setText(QString::fromStdString(typed));
                ui_.filedest->setText(QString::fromStdString(typed));
                showMissingDestination({});
            } else {
                // The fields keep holding a folder that is there (drops and Ctrl+O take it);
                // a missing one stays named under them with the offer to create it.
                const QString holds = FolderExists(stored) ? QString::fromStdString(stored) : "";
                // An absent folder gets no message box, as the note under the field already names
                // it. With "/media/films" stored and "/media/films/new" typed, the field returns
                // to "/media/films" while the note and the create button stay for the new one. The
                // box is kept for a path that exists but is a file.
                if (typed.empty() || !FolderExists(typed)) {
                    field->setText(holds);
                } else {
                    refuse(field, typed, "folder", holds);
                }
            }
            refreshdirbutton();
            refreshfilebutton();
        });
    }
    for (QPushButton* create : {ui_.filedestcreate, ui_.dirdestcreate}) {
        connect(create, &QPushButton::clicked, this, [this] { createDestination(); });
    }
    connect(ui_.tempdir, &QLineEdit::editingFinished, this, [this, refuse] {
        const std::string typed = TypedPath(ui_.tempdir->text());
        const std::string stored = store_.get("tempdir");
        const QString holds =
            QString::fromStdString(FolderExists(stored) ? stored : TempFolderPath());
        // Leaving the field unchanged ends here, so a network folder accepted earlier is not asked
        // about each time.
        if (typed.empty() || typed == holds.toStdString()) {
            ui_.tempdir->setText(holds);
        } else if (!FolderExists(typed) || FileExists(typed)) {
            refuse(ui_.tempdir, typed, "folder", holds);
        } else if (!settempfolder(typed)) {
            // On success settempfolder has already saved and shown the path; after a refusal the
            // typed text must be replaced.
            ui_.tempdir->setText(holds);
        }
    });
}

void MainWindow::showMissingDestination(const std::string& typed) {
    QString note;
    bool offer = false;
    if (!typed.empty() && !FolderExists(typed)) {
        missingDest_ = typed;
        // Creation is offered only for a path from the root. "/media/new" gets the button, while
        // "films/new" gets the request for the whole path, since a relative one would depend on
        // the program's working directory.
        offer = typed.front() == '/';
        note = offer ? QString::fromStdString("There is no folder " + typed + ".")
                     : QString::fromStdString("There is no folder " + typed +
                                              ". Type the whole path, from \"/\".");
    } else {
        // An empty or existing path takes back the earlier offer, so the create button cannot act
        // on an old name.
        missingDest_.clear();
    }
    for (QLabel* label : {ui_.filedestmissing, ui_.dirdestmissing}) {
        label->setText(note);
        label->setVisible(!note.isEmpty());
    }
    for (QPushButton* create : {ui_.filedestcreate, ui_.dirdestcreate}) {
        create->setVisible(offer);
    }
}

void MainWindow::createDestination() {
    // Read from missingDest_ because the field may already show the stored folder again. It is
    // copied since showMissingDestination({}) clears the member below.
    const std::string folder = missingDest_;
    if (folder.empty() || folder.front() != '/') {
        return;
    }
    // That folder and the missing ones above it, nothing else; one made meanwhile is taken.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The overload with error_code reports failure without throwing. Its return value is not used,
    // because it is also false when the folder is already there; what exists afterwards decides.
    if (error || !FolderExists(folder) || FileExists(folder)) {
        desktop_.MsgBox("korvane cannot create the folder\n" + folder + "\n\n" +
                            (error ? error.message() : std::string("A file has that name.")),
                        DesktopServices::kWarning);
        return;
    }
    // Stored only once the folder exists, so a failed attempt leaves the earlier destination in
    // place.
    store_.save("destdir", folder);
    ui_.dirdest->setText(QString::fromStdString(folder));
    ui_.filedest->setText(QString::fromStdString(folder));
    showMissingDestination({});
    refreshdirbutton();
    refreshfilebutton();
}

}  // namespace korvane
