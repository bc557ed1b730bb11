#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "common/settings_store.h"
#include "converter/job/queue_control.h"
#include "converter/job/window_link.h"
#include "converter/queue/job_queue.h"
#include "converter/queue/job_record.h"
#include "converter/queue/scan_folder.h"
#include "converter/window/startup_environment.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace korvane {

class ClickableLabel;
class DesktopServices;
class Form1;

// The controls of the main window, under the names the whole program knows them by.
struct MainWindowControls {
    QTabWidget* TabStrip1 = nullptr;
    // "Add File"
    QLineEdit* filesource = nullptr;
    QPushButton* choosefile = nullptr;
    QLineEdit* filedest = nullptr;
    QPushButton* choosefiledest = nullptr;
    QCheckBox* deletefile = nullptr;
    QPushButton* addfile = nullptr;
    // "Add Directory"
    QLineEdit* dirsource = nullptr;
    QPushButton* choosedir = nullptr;
    QLineEdit* dirdest = nullptr;
    QPushButton* choosedirdest = nullptr;
    QCheckBox* deletedir = nullptr;
    QCheckBox* nosamples = nullptr;
    QCheckBox* skipexisting = nullptr;
    QCheckBox* subdirs = nullptr;
    QPushButton* adddir = nullptr;
    // "Configuration"
    QComboBox* audlang = nullptr;
    QComboBox* transcode = nullptr;
    QComboBox* outputtype = nullptr;
    QComboBox* sublang = nullptr;
    QComboBox* splitsize = nullptr;
    QComboBox* newfileext = nullptr;
    QComboBox* vcodec = nullptr;
    QCheckBox* subalways = nullptr;
    QCheckBox* subsrt = nullptr;
    QCheckBox* overscan = nullptr;
    QCheckBox* largesubs = nullptr;
    QCheckBox* nodtsinpcm = nullptr;
    QCheckBox* usepcm = nullptr;
    QCheckBox* use448 = nullptr;
    QCheckBox* usem2ts = nullptr;
    QCheckBox* autoupdate = nullptr;
    QCheckBox* repairac3 = nullptr;  // never shown, still loaded and copied into every job
    QLineEdit* tempdir = nullptr;
    QPushButton* choosetemp = nullptr;
    // Below the tabs
    QProgressBar* ProgressBar1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* stopbtn = nullptr;
    QPushButton* stopall = nullptr;
    QPushButton* pausebtn = nullptr;
    QPushButton* clearall = nullptr;
    QPushButton* delitem = nullptr;
    QLabel* Label13 = nullptr;
    ClickableLabel* Label15 = nullptr;
    ClickableLabel* supportlabel = nullptr;
    ClickableLabel* donate = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* queuetimer = nullptr;
};

// The main window `gui`: the pages on which files, folders and settings are chosen, the job
// queue `ListView1` and the buttons that control it. It is the job pipeline's window: while a
// job runs, the worker reads its rows, writes their status and drives its progress bar and
// buttons through WindowLink.
class MainWindow : public QWidget, public WindowLink {
  public:
    static constexpr int kTabAddFile = 0;
    static constexpr int kTabAddDirectory = 1;
    static constexpr int kTabConfiguration = 2;
    // The version shown in the caption and kept as "lastver".
    static constexpr const char* kVersion = KORVANE_VERSION;

    MainWindow(StartupEnvironment environment, DesktopServices& desktop);
    ~MainWindow() override;

    // Start-up. False when the program must end at once (a tool is missing); the window has
    // not been shown then. Shows the window itself when it has a notice to give.
    bool Form_Load();

    // --- adding (Add File and Add Directory pages) ---
    void choosefile_Click();
    void choosedir_Click();
    void choosedest_Click();
    void choosetemp_Click();
    void addfile_Click();
    void adddir_Click();
    void refreshfilebutton();
    void refreshdirbutton();
    // The settings a job queued now takes a copy of.
    JobSettings snapshot() const;
    ScanOptions scanOptions() const;

    // --- queue control ---
    void flushqueue();
    void queuetimer_Timer();
    void pausebtn_Click();
    void stopbtn_Click();
    void stopall_Click();
    void clearall_Click();
    void delitem_Click();
    void ListView1_ItemClick(const std::string& key);
    void Timer1_Timer();

    // Settings validation before anything is queued and when a page is left; every setting
    // passes for now.
    bool checkconfig();

    // --- WindowLink ---
    std::string appdir() const override { return appdir_; }
    std::string tempdir() const override;
    JobQueue& queue() override { return queue_; }
    bool isrunning() const override { return control_.isrunning(); }
    void setIsrunning(bool running) override { control_.setIsrunning(running); }
    void setButtonEnabled(Button button, bool enabled) override;
    void enableQueueTimer() override;
    void stopQueueTimer() override;
    void dodelete(const std::string& key) override;
    int progressValue() const override;
    void setProgressValue(int value) override;
    std::string pauseCaption() const override;
    void setPauseCaption(const std::string& caption) override;
    std::string pstatus() const override { return control_.pstatus(); }
    void processEvents() override;

    const MainWindowControls& controls() const { return ui_; }
    bool isloaded() const { return isloaded_; }
    bool quitprog() const { return quitprog_; }
    // The running worker, while Form_Load of a job runs; null between jobs.
    Form1* worker() const { return control_.worker(); }

    // The stage each worker hands its job to after pick-up; empty means the converter's own
    // (analysis, then output).
    std::function<void(Form1&)> analysisStage;
    // Told of every written column of the queue, (position, column), after the list shows it.
    std::function<void(int position, int column)> onRowChanged;

    // The addresses the support label and the donation picture open.
    static std::string SupportAddress();
    static std::string DonateAddress();

  protected:
    // Unload: asks first while a job runs.
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildWindow();
    QWidget* buildFilePage();
    QWidget* buildDirectoryPage();
    QWidget* buildConfigurationPage();
    QWidget* buildQueueArea();
    void connectHandlers();
    void connectSaving(QComboBox* list, const char* key);
    void connectSaving(QCheckBox* box, const char* key);
    void loadSettings();
    void showQueueChange(int position, int column);
    QPushButton* buttonOf(Button button) const;

    StartupEnvironment env_;
    DesktopServices& desktop_;
    SettingsStore store_;
    MainWindowControls ui_;
    JobQueue queue_;

    std::string appdir_;
    bool isloaded_ = false;
    bool quitprog_ = false;
    QueueControl control_;
};

}  // namespace korvane
