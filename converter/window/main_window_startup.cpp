// Start-up and unload of the main window, and the settings: loaded once into the controls at
// start-up, saved the moment the user changes one.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <iterator>

#include "common/file_helpers.h"
#include "common/system_helpers.h"
#include "converter/queue/language_list.h"
#include "converter/queue/option_lists.h"
#include "converter/window/clickable_label.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"
#include "converter/window/tool_report.h"

namespace korvane {

namespace {

constexpr const char* kReinstall =
    "Please re-install korvane.\nDo not extract the installer to a folder, you must install it.";

}  // namespace

bool MainWindow::Form_Load() {
    // The development-folder layout is a build option that no normal build has, so the
    // program's own folder is always the base.
    appdir_ = env_.programFolder + "/tools";
    // loader started us (it runs already) or another korvane started it: one updater only.
    if (!env_.unloop && !env_.anotherInstance && env_.startprocess) {
        env_.startprocess({env_.programFolder + "/loader", "-unloop"});
    }

    if (!FileExists(appdir_ + "/tsmuxer") || !FileExists(env_.programFolder + "/loader")) {
        desktop_.MsgBox(
            "Some of the required tools could not be found at\n" + appdir_ + "\n\n" + kReinstall,
            DesktopServices::kCritical);
        return false;
    }

    ReportExternalTools(appdir_, desktop_);

    // An earlier version has run here without an installer's mark: it was installed then.
    const std::string lastver = store_.get("lastver");
    if (store_.get("installed") == "0" && !lastver.empty() && lastver != kVersion) {
        store_.save("installed", "1");
    }
    // The build and the install step leave a mark in the program folder: started from there,
    // korvane is installed for every user of the machine, whatever their own settings hold.
    const bool marked = FileExists(env_.programFolder + "/" + kInstalledMark);
    if (!marked && store_.get("installed") == "0") {
        desktop_.MsgBox(std::string("korvane is not properly installed.\n\n") + kReinstall,
                        DesktopServices::kCritical);
    }

    setWindowTitle(windowTitle().replace("[ver]", kVersion));
    loadSettings();
    restoreLayout();

    if (lastver != kVersion) {
        show();
        store_.save("lastver", kVersion);
        desktop_.MsgBox(
            "You have just installed or updated korvane.\nPlease make sure to visit the "
            "Configuration tab to make sure all your settings are correct!",
            DesktopServices::kInformation);
    }
    restoreQueue();
    // Files and folders dropped from a file manager are queued from now on.
    setAcceptDrops(true);
    isloaded_ = true;
    return true;
}

void MainWindow::loadSettings() {
    std::string temp = store_.get("tempdir");
    std::string dest = store_.get("destdir");
    // A folder that has gone is replaced in the window only; the store keeps it until the user
    // chooses another.
    if (!FolderExists(temp)) {
        temp = TempFolderPath();
    }
    if (!FolderExists(dest)) {
        dest.clear();
    }
    ui_.tempdir->setText(QString::fromStdString(temp));
    ui_.dirdest->setText(QString::fromStdString(dest));
    ui_.filedest->setText(QString::fromStdString(dest));

    // Setting a control fires its change handler; isloaded is still false, so nothing saves.
    const JobSettings s =
        JobSettingsFromStore([this](std::string_view key) { return store_.get(key); });
    ui_.audlang->setCurrentIndex(s.audlang);
    ui_.splitsize->setCurrentIndex(s.splitsize);
    ui_.transcode->setCurrentIndex(s.transcode);
    ui_.sublang->setCurrentIndex(s.sublang);
    ui_.newfileext->setCurrentIndex(s.newfileext);
    ui_.vcodec->setCurrentIndex(s.vcodec);
    ui_.outputtype->setCurrentIndex(s.outputtype);
    ui_.usem2ts->setChecked(s.usem2ts);
    ui_.usepcm->setChecked(s.usepcm);
    ui_.use448->setChecked(s.use448);
    ui_.subalways->setChecked(s.subalways);
    ui_.subsrt->setChecked(s.subsrt);
    ui_.overscan->setChecked(s.overscan);
    ui_.largesubs->setChecked(s.largesubs);
    ui_.repairac3->setChecked(s.repairac3);
    ui_.nodtsinpcm->setChecked(s.nodtsinpcm);
    ui_.autoupdate->setChecked(StoredBox(store_.get("autoupdate"), true));

    adjustSize();
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void MainWindow::connectSaving(QComboBox* list, const char* key) {
    connect(list, &QComboBox::currentIndexChanged, this, [this, key](int position) {
        if (isloaded_ && position >= 0) {
            saveOption(key, std::to_string(position));
        }
    });
}

void MainWindow::connectSaving(QCheckBox* box, const char* key) {
    connect(box, &QCheckBox::toggled, this, [this, key](bool checked) {
        if (isloaded_) {
            saveOption(key, checked ? "1" : "0");
        }
    });
}

void MainWindow::connectHandlers() {
    // The lists and boxes whose change only saves; the others warn or ask first.
    connectSaving(ui_.audlang, "audlang");
    connectSaving(ui_.splitsize, "splitsize");
    connectSaving(ui_.sublang, "sublang");
    connectSaving(ui_.largesubs, "largesubs");
    connectSaving(ui_.overscan, "overscan");
    connectSaving(ui_.repairac3, "repairac3");
    connectSaving(ui_.subalways, "subalways");
    connectSaving(ui_.subsrt, "subsrt");
    connectSaving(ui_.use448, "use448");
    connectSaving(ui_.usem2ts, "usem2ts");
    connectSaving(ui_.nodtsinpcm, "nodtsinpcm");
    connectChecks();
    connectTypedPaths();
    connect(ui_.Timer1, &QTimer::timeout, this, [this] { showJobProgress(); });

    connect(ui_.choosefile, &QPushButton::clicked, this, [this] { choosefile_Click(); });
    connect(ui_.choosedir, &QPushButton::clicked, this, [this] { choosedir_Click(); });
    connect(ui_.choosefiledest, &QPushButton::clicked, this, [this] { choosedest_Click(); });
    connect(ui_.choosedirdest, &QPushButton::clicked, this, [this] { choosedest_Click(); });
    connect(ui_.choosetemp, &QPushButton::clicked, this, [this] { choosetemp_Click(); });
    connect(ui_.addfile, &QPushButton::clicked, this, [this] { addfile_Click(); });
    connect(ui_.adddir, &QPushButton::clicked, this, [this] { adddir_Click(); });

    connect(ui_.pausebtn, &QPushButton::clicked, this, [this] { pausebtn_Click(); });
    connect(ui_.stopbtn, &QPushButton::clicked, this, [this] { stopbtn_Click(); });
    connect(ui_.stopall, &QPushButton::clicked, this, [this] { stopall_Click(); });
    connect(ui_.clearall, &QPushButton::clicked, this, [this] { clearall_Click(); });
    connect(ui_.delitem, &QPushButton::clicked, this, [this] { delitem_Click(); });
    connect(ui_.startqueue, &QPushButton::clicked, this, [this] { flushqueue(); });
    connect(ui_.ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        ListView1_ItemClick(item->data(0, Qt::UserRole).toString().toStdString());
    });
    connect(ui_.queuetimer, &QTimer::timeout, this, [this] { queuetimer_Timer(); });

    ui_.supportlabel->onClick = [this] { desktop_.ShellOpen(SupportAddress()); };
    ui_.donate->onClick = [this] { desktop_.ShellOpen(DonateAddress()); };
}

void MainWindow::rememberLayout() {
    store_.save("windowgeometry", saveGeometry().toBase64().toStdString());
    std::string widths;
    for (const int column : kShownColumns) {
        widths += (widths.empty() ? "" : ",") +
                  std::to_string(ui_.ListView1->header()->sectionSize(column));
    }
    store_.save("queuecolumns", widths);
}

void MainWindow::restoreLayout() {
    const std::string geometry = store_.get("windowgeometry");
    if (!geometry.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
    }
    // "w1,w2,w3,w4": a damaged or short list leaves the remaining columns as they are.
    const QStringList widths = QString::fromStdString(store_.get("queuecolumns")).split(',');
    for (size_t i = 0; i < std::size(kShownColumns) && i < size_t(widths.size()); ++i) {
        bool number = false;
        const int width = widths[int(i)].toInt(&number);
        if (number && width >= 20 && width <= 4000) {
            ui_.ListView1->header()->resizeSection(kShownColumns[i], width);
            columnsSized_ = true;
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!isrunning()) {
        // No more drops once the window goes. Only the window's size and columns are kept.
        setAcceptDrops(false);
        rememberLayout();
        event->accept();
        return;
    }
    event->ignore();
    const auto answer =
        desktop_.MsgBox("The program is currently busy.\nAre you sure you want to quit?",
                        DesktopServices::kDangerousQuestion);
    // Between two jobs, or after Stop, Stop All is off: then the window simply stays.
    if (answer == DesktopServices::Answer::yes && ui_.stopall->isEnabled()) {
        stopall_Click();
        quitprog_ = true;
    }
}

}  // namespace korvane
