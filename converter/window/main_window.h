#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "common/settings_store.h"
#include "converter/job/queue_control.h"
#include "converter/job/window_link.h"
#include "converter/queue/config_rules.h"
#include "converter/queue/job_queue.h"
#include "converter/queue/job_record.h"
#include "converter/queue/queue_progress.h"
#include "converter/queue/scan_folder.h"
#include "converter/window/startup_environment.h"

class QCheckBox;
class QDBusConnection;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QIcon;
class QLabel;
class QLineEdit;
class QPoint;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace korvane {

class ClickableLabel;
class DesktopNotifier;
class DesktopServices;
class Form1;

// A typed or pasted path as the user means it: "~" is the home folder, a file URL its path,
// a trailing "/" of a folder dropped.
std::string TypedPath(const QString& typed);

// korvane's icon, drawn as the desktop entry's icon is.
QIcon WindowIcon();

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
    // Under each destination field: a typed folder that is not there, and the offer to make it.
    QLabel* filedestmissing = nullptr;
    QPushButton* filedestcreate = nullptr;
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
    QLabel* dirdestmissing = nullptr;
    QPushButton* dirdestcreate = nullptr;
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
    // Beside the options: why the combination now shown is not saved ("" hidden).
    QLabel* optionconflict = nullptr;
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
    // What a desktop user expects besides: which job of how many and the time left, the hint
    // over the empty queue, the menu.
    QLabel* jobinfo = nullptr;
    QLabel* drophint = nullptr;
    QWidget* menubar = nullptr;
    // Over the queue when korvane ended during a job last time: why the restored rows wait,
    // and the button that starts them.
    QLabel* queuenotice = nullptr;
    QPushButton* startqueue = nullptr;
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
    // File > Add File (Ctrl+O): every chosen file is queued at once when a destination is set.
    void addfiles_Click();
    void queuechosenfiles(const std::vector<std::string>& chosen);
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

    // --- settings validation and option warnings ---
    // True when the settings may be queued; otherwise shows the first conflict and is false.
    bool checkconfig();
    // The Configuration page's options as shown, for the settings checks.
    ConfigInputs shownOptions() const;
    // A page was chosen: leaving Configuration with conflicting settings brings it back.
    void TabStrip1_Click(int index);
    // "No Sound? Static? Click Here"
    void Label15_Click();
    // The options that warn or ask before their change is saved.
    void autoupdate_Click(bool checked);
    void deletedir_Click(bool checked);
    void newfileext_Change(int position);
    void outputtype_Change(int position);
    void transcode_Change(int position);
    void usepcm_Click(bool checked);
    void vcodec_Change(int position);
    // Saves one option's new value. The options the settings check looks at are saved only as
    // a combination the check accepts, all of them at once; otherwise nothing of them is
    // saved and optionconflict says why.
    void saveOption(const char* key, const std::string& value);
    // Makes the folder the temp folder unless it is on a FAT drive or the user declines a
    // network folder; true when it was taken.
    bool settempfolder(const std::string& folder);

    // --- drag and drop, and files handed over by a second launch ---
    // Queues dropped paths as the Add pages do: a destination must be chosen and the settings
    // must pass; each path then goes through gotdrop and the queue starts once.
    void HandleDroppedFiles(const std::vector<std::string>& paths);
    // One dropped path: a source file is queued in File mode, a folder is scanned.
    void gotdrop(const std::string& droppath);
    // "korvane FILE..." (also from a second launch): the window comes to the front and the
    // files are queued as dropped ones.
    void openFiles(const std::vector<std::string>& paths);

    // --- a row's menu (and Show Log on a double-click) ---
    struct RowActions {
        bool showLog = false;     // the row's job has a log
        bool openFolder = false;  // its output is there
        bool retry = false;       // failed, stopped or cancelled
        bool moveUp = false;
        bool moveDown = false;
        bool remove = false;  // any row whose job does not run
    };
    RowActions rowActions(const std::string& key) const;
    // The key of the selected row, "" for none.
    std::string selectedKey() const;
    // Opens the row's log with the desktop's handler; false when there is none.
    bool showLog(const std::string& key);
    // Queues the row again and starts the queue when it rests; false when it may not.
    bool retryRow(const std::string& key);
    // Opens the row's destination folder in the file manager.
    bool openOutputFolder(const std::string& key);
    // Writes the queue to the user's state folder now (otherwise shortly after each change).
    void saveQueue();

    // Asks before a job would replace an existing output; true when it may be queued.
    bool confirmoverwrite(const std::string& source, const std::string& destdir);

    // The line beside the progress bar: "Job 2 of 8, about 5 min left".
    std::string progressText() const;
    // Shows a desktop notification when the queue has ended; by default through the
    // freedesktop notification service, silently nothing where there is none.
    // With at least one film made, the notification offers "Open Output Folder" (the last made
    // film's destination). The hook, when set, is told instead, without the offer.
    std::function<void(const std::string& summary, const std::string& body)> notify;
    // The bus the notification goes to: the session bus unless this is called first.
    void useNotificationBus(const QDBusConnection& bus);

    // --- WindowLink ---
    std::string appdir() const override { return appdir_; }
    std::string tempdir() const override;
    JobQueue& queue() override { return queue_; }
    bool isrunning() const override { return control_.isrunning(); }
    void setIsrunning(bool running) override;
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
    // Told of every written column of the queue, (position, column, the text written), after
    // the list shows it.
    std::function<void(int position, int column, const std::string& text)> onRowChanged;

    // The addresses the support label and the donation picture open.
    static std::string SupportAddress();
    static std::string DonateAddress();

  protected:
    // Unload: asks first while a job runs.
    void closeEvent(QCloseEvent* event) override;
    // The window's size and place and the queue's column widths, kept from one run to the next.
    void rememberLayout();
    void restoreLayout();
    static constexpr int kShownColumns[] = {colFileName, colDestDir, colTranscode, colStatus};
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildWindow();
    void connectRows();
    void showRowMenu(const QPoint& at);
    // Reads the queue kept from the last run. Waiting rows start again when the last run ended
    // its jobs before it went; when it died during one, they wait and queuenotice says why.
    void restoreQueue();
    // The queue is started again after the notice: the notice goes.
    void startRestoredQueue();
    QWidget* buildFilePage();
    QWidget* buildDirectoryPage();
    QWidget* buildConfigurationPage();
    QWidget* buildQueueArea();
    void connectHandlers();
    void connectChecks();
    void connectTypedPaths();
    // Says under the destination fields whether the path typed into field is missing (and
    // remembers it for Create); typed "" hides the notice.
    void showMissingDestination(const std::string& typed);
    // Makes the missing destination typed last (with its missing parents) and takes it.
    void createDestination();
    void buildMenu(QVBoxLayout* root);
    void refreshDropHint();
    // Widens or narrows the queue's columns to what they hold, the destination readable,
    // unless the user has sized them (in this run, or in an earlier one: remembered widths).
    void fitColumns();
    void trackProgress(int position, int column, const std::string& text);
    void showJobProgress();
    double now() const;
    void connectSaving(QComboBox* list, const char* key);
    void connectSaving(QCheckBox* box, const char* key);
    void loadSettings();
    // told: the text as the worker wrote it (the row may hold a later one by now).
    void showQueueChange(int position, int column, const std::string* told = nullptr);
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
    // The tool's own progress as the monitors set it; the bar shows the whole job's.
    int toolProgress_ = 0;
    QueueProgress progress_;
    std::string runningKey_;
    // Where the last film of this run was made, for the notification's "Open Output Folder".
    std::string lastOutputFolder_;
    DesktopNotifier* notifier_ = nullptr;
    // The kept queue's file, once it has been read back; saved shortly after each change.
    std::string queuePath_;
    QTimer* saveTimer_ = nullptr;
    // The columns' widths are the user's: fitColumns leaves them alone.
    bool columnsSized_ = false;
    // The destination typed last that is not there, as Create would make it.
    std::string missingDest_;
    bool fitting_ = false;
    // The restored row that was running when korvane ended without closing; kept marked in the
    // saved queue until the queue is started again, so a restart without starting keeps it.
    std::string interruptedKey_;
};

}  // namespace korvane
