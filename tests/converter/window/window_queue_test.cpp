/*
 * Runs the main window's job queue end to end: the tests queue rows, put a lambda in place of the
 * analysis stage, press the window's buttons and then compare statuses, button states and the
 * saved queue. The stage runs on a worker thread while the test body and the clicks stay on the
 * window's thread, so stages reach the widgets through test::OnWindow. The fixture records every
 * status text under its row's key, which lets a test compare a job's history from start to end. A
 * stage has to be installed before flushqueue starts the queue, and has to end its job through
 * EndJob or dostop, or the queue does not move on.
 */
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "converter/queue/saved_queue.h"
#include "fifo_rescue.h"
#include "tests/converter/window/window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;
using Clock = std::chrono::steady_clock;

// The run state of a process as /proc shows it ('R', 'S', 'T' ...), or 0 when it is gone.
char ProcessState(pid_t pid) {
    // A process that is gone has no stat file, so the stream fails to open, getline fails, and the
    // result is 0.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search
    // runs from the end. In "12 (a) b) S 1" the last ')' is at index 8 and the state letter two
    // further on, at 10.
    const auto close = line.rfind(')');
    // The length check keeps the index inside the line when nothing follows the parenthesis.
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Signals arrive asynchronously: the state the process reaches within half a second.
char SettledState(pid_t pid, char wanted) {
    // Gives back the last state seen even when it is not the wanted one, so that the caller's
    // expectation can show what the process did instead. It sleeps on the calling thread, up to 50
    // times 10 ms.
    char state = ProcessState(pid);
    for (int i = 0; i < 50 && state != wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = ProcessState(pid);
    }
    return state;
}

// The tool must have written its pid before this is used: atoi turns text without a leading number
// into 0, and kill() takes 0 to mean the caller's own process group.
pid_t PidFrom(const std::string& path) {
    return static_cast<pid_t>(std::atoi(test::ReadFile(path).c_str()));
}

// The order of the fields is the order of the brace lists in the tests: {true, true, true, false}
// is a running job, with only Clear off. The defaulted comparison lets one EXPECT_EQ check the
// four buttons together.
struct Buttons {
    bool stop, stopall, pause, clear;
    bool operator==(const Buttons&) const = default;
};
// Reads live widgets, so a stage on the worker's thread calls it inside test::OnWindow.
Buttons StateOf(const MainWindowControls& ui) {
    return {ui.stopbtn->isEnabled(), ui.stopall->isEnabled(), ui.pausebtn->isEnabled(),
            ui.clearall->isEnabled()};
}

class QueueTest : public WindowTest {
  protected:
    // The recorder is in place before a test queues its first file, so no status change goes
    // unseen. Queueing a file leaves no entry: the histories the tests expect begin with
    // "Processing" or "Cancelled".
    QueueTest() : window_(StartInstalled()), ui_(window_->controls()) {
        window_->onRowChanged = [this](int position, int column, const std::string& text) {
            if (column == colStatus) {
                // The position is turned into a key at once, because positions shift when rows
                // move or go while the key stays with its row.
                statuses_[window_->queue().keyAt(position)].push_back(text);
            }
        };
    }

    // A stage as the real ones work: a stage text, one tool run, then the stop check.
    void RunTool(Form1& worker, const std::vector<std::string>& steps) {
        worker.window().queue().setColumn(worker.listkey, colStatus, "Muxing");
        // The tool's own path comes first and the steps follow as its arguments, such as
        // "sleep:200" or "pidfile:" with a path.
        std::vector<std::string> argv = {FakeTool()};
        argv.insert(argv.end(), steps.begin(), steps.end());
        worker.ExecuteDos(argv, false);
        // ExecuteDos also returns when the tool was killed, so the flag has to be looked at before
        // the job is called completed. One run ends through dostop or through EndJob, not both.
        if (worker.stopproc) {
            worker.dostop();
            return;
        }
        worker.EndJob("Completed");
    }

    // Both conditions are needed. Between two jobs the four buttons are off, and Clear comes on
    // only when no further row is waiting. A false result means that 20 seconds went by, which is
    // why callers assert on it.
    bool QueueAtRest() {
        return test::WaitUntil([&] { return !window_->isrunning() && ui_.clearall->isEnabled(); },
                               20000);
    }

    // Declared before ui_ because members are initialised in this order and ui_ is taken from the
    // window. A test that resets window_ must not use ui_ afterwards; the restart tests go through
    // again->controls() instead.
    std::unique_ptr<MainWindow> window_;
    const MainWindowControls& ui_;
    std::map<std::string, std::vector<std::string>> statuses_;
};

// Follows the buttons through the states of a two-job run: idle at first, running, between jobs,
// running again, and at rest with only Clear enabled.
TEST_F(QueueTest, TwoJobsRunOneAfterTheOtherWithTheButtonsOfEachStep) {
    EXPECT_EQ(StateOf(ui_), (Buttons{false, false, false, false}));
    const std::string first = QueueFile(*window_, "one.mkv");
    std::string second;
    std::vector<Buttons> during;
    // Filled on the worker's thread and read by the test only after the queue has come to rest.
    std::vector<Clock::time_point> started, ended;
    window_->analysisStage = [&](Form1& worker) {
        started.push_back(Clock::now());
        EXPECT_TRUE(window_->isrunning());
        EXPECT_EQ(window_->worker(), &worker);
        test::OnWindow(window_.get(), [&] {
            during.push_back(StateOf(ui_));
            // Empty only during the first job, so the second job does not queue a third.
            if (second.empty()) {
                // Queued while a job runs: it waits for its turn.
                second = QueueFile(*window_, "two.mkv");
                window_->flushqueue();
            }
        });
        RunTool(worker, {"sleep:200"});
        ended.push_back(Clock::now());
        // The job has ended but the next one waits for the queue timer. In this gap a click has no
        // job to act on, so no button is enabled, and the active timer is what carries the queue
        // on.
        test::OnWindow(window_.get(), [&] {
            EXPECT_EQ(StateOf(ui_), (Buttons{false, false, false, false}));
            EXPECT_TRUE(ui_.queuetimer->isActive());
        });
    };
    window_->flushqueue();
    // Starting the queue marks the window as running straight away, before a worker has begun, so
    // a wait for "not running" cannot succeed too early.
    EXPECT_TRUE(window_->isrunning());  // until the queue timer's tick
    ASSERT_TRUE(QueueAtRest());

    ASSERT_EQ(started.size(), 2u);
    const Buttons running{true, true, true, false};
    EXPECT_EQ(during, (std::vector<Buttons>{running, running}));
    // The second job is started by the timer and not directly by the end of the first, so a pause
    // lies between the two.
    EXPECT_GE(started[1] - ended[0], std::chrono::milliseconds(900));
    EXPECT_EQ(StateOf(ui_), (Buttons{false, false, false, true}));
    EXPECT_EQ(window_->worker(), nullptr);
    const std::vector<std::string> done = {"Processing", "Muxing", "Completed"};
    EXPECT_EQ(statuses_[first], done);
    EXPECT_EQ(statuses_[second], done);
}

// The tool would sleep for 10 seconds. Pause comes at 600 ms and Stop at 1200 ms, so a run that
// rests within 5 seconds shows that the tool was killed and not waited for.
TEST_F(QueueTest, PauseSuspendsTheToolAndStopKillsItAndCleansUp) {
    const std::string key = QueueFile(*window_, "movie.mkv");
    const std::string pidfile = dir_.file("tool.pid");
    char pausedState = 0, resumedState = 0;
    std::string captionWhilePaused;
    window_->analysisStage = [&](Form1& worker) {
        // Leaves something in the temp folder, so that the check for an empty folder at the end
        // proves the stopped job was cleaned up.
        test::WriteFile(worker.tempFile(".ac3"), "partial");
        // The user's clicks come on the window's thread while the tool runs on the worker's.
        test::OnWindow(window_.get(), [&] {
            // With the window as its context object the timer fires on the window's thread, as a
            // real click would. The 600 ms also give the tool time to write its pid file.
            QTimer::singleShot(600, window_.get(), [&] {
                ui_.pausebtn->click();
                // 'T' is the state of a process suspended by a signal. It is read from /proc, so
                // the test sees the tool itself stand still and not just the caption change.
                pausedState = SettledState(PidFrom(pidfile), 'T');
                test::WaitUntil([&] { return ui_.pausebtn->text() == "Resume"; });
                captionWhilePaused = ui_.pausebtn->text().toStdString();
            });
            QTimer::singleShot(1200, window_.get(), [&] {
                // Stop is pressed while the tool is still suspended, so this also covers stopping
                // a paused job.
                ui_.stopbtn->click();
                // Killed: a zombie, or already reaped by the worker on its own thread.
                resumedState = SettledState(PidFrom(pidfile), 'Z');
                ui_.stopbtn->click();  // a second press before the job has stopped does nothing
                window_->stopbtn_Click();
            });
        });
        RunTool(worker, {"pidfile:" + pidfile, "sleep:10000"});
    };
    const auto begin = Clock::now();
    window_->flushqueue();
    ASSERT_TRUE(QueueAtRest());
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));

    EXPECT_EQ(pausedState, 'T');
    EXPECT_EQ(captionWhilePaused, "Resume");
    EXPECT_TRUE(resumedState == 'Z' || resumedState == 0) << resumedState;
    // Cleared so that ESRCH below can only come from this kill. Signal 0 sends nothing and merely
    // asks whether the process exists; a zombie would still be found, so ESRCH means it was reaped
    // too.
    errno = 0;
    EXPECT_EQ(::kill(PidFrom(pidfile), 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
    // The second "Muxing" comes from Stop on a paused job: the row gets back the status it had
    // before the pause, and only then turns to "Stopping".
    EXPECT_EQ(statuses_[key], (std::vector<std::string>{"Processing", "Muxing", "Paused", "Muxing",
                                                        "Stopping", "Stopped"}));
    EXPECT_EQ(ui_.pausebtn->text(), "Pause");
    EXPECT_EQ(ui_.ProgressBar1->value(), 0);  // no film came of the stopped job
    EXPECT_TRUE(std::filesystem::is_empty(temp()));
    ASSERT_TRUE(QueueAtRest());
}

// Only the first of the four rows ever reaches the stage. The other three are cancelled while
// waiting, and the 10 second tool is cut short.
TEST_F(QueueTest, StopAllCancelsTheQueuedJobsAndStopsTheRunningOne) {
    std::vector<std::string> keys;
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv", "d.mkv"}) {
        keys.push_back(QueueFile(*window_, name));
    }
    int stages = 0;
    window_->analysisStage = [&](Form1& worker) {
        ++stages;
        test::OnWindow(window_.get(), [&] {
            QTimer::singleShot(400, window_.get(), [&] { ui_.stopall->click(); });
        });
        RunTool(worker, {"sleep:10000"});
    };
    const auto begin = Clock::now();
    window_->flushqueue();
    ASSERT_TRUE(QueueAtRest());
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(stages, 1);
    EXPECT_EQ(statuses_[keys[0]].back(), "Stopped");
    // The entry before the last one shows that the running job went through "Stopping" and was not
    // simply marked as stopped.
    EXPECT_EQ(statuses_[keys[0]][statuses_[keys[0]].size() - 2], "Stopping");
    for (size_t i = 1; i < keys.size(); ++i) {
        // The whole history is a single entry, so a waiting row goes to "Cancelled" without ever
        // having been "Processing".
        EXPECT_EQ(statuses_[keys[i]], std::vector<std::string>{"Cancelled"});
    }
}

TEST_F(QueueTest, ClosingWhileBusyAsksAndQuitsAfterTheStoppedJobOnlyOnYes) {
    // The order matters: "no" leaves the window open and the queue usable for the second round,
    // while "yes" ends with the window closed.
    for (const auto answer : {DesktopServices::Answer::no, DesktopServices::Answer::yes}) {
        SCOPED_TRACE(answer == DesktopServices::Answer::yes ? "yes" : "no");
        const std::string key = QueueFile(*window_, "busy.mkv");
        const std::string later = QueueFile(*window_, "later.mkv");
        // The answer has to be lined up before the close, since the question is asked inside
        // close(). Clearing the messages lets each round count exactly one.
        desktop_.answers.push_back(answer);
        desktop_.messages.clear();
        bool visibleAfterClose = false;
        Clock::time_point ended;
        // The stage refers to this round's local variables, so each round installs its own before
        // it starts the queue.
        window_->analysisStage = [&](Form1& worker) {
            // The later row ends at once when it gets its turn, so its status alone tells whether
            // the queue went on after the answer.
            if (worker.listkey != key) {
                worker.EndJob("Completed");
                return;
            }
            test::OnWindow(window_.get(), [&] {
                // At 300 ms the tool, which sleeps for 1500 ms, is still running, so the close
                // meets a busy window.
                QTimer::singleShot(300, window_.get(), [&] {
                    window_->close();
                    visibleAfterClose = window_->isVisible();
                });
            });
            RunTool(worker, {"sleep:1500"});
            ended = Clock::now();
        };
        window_->flushqueue();
        // Waits for the first job's final status and not for the queue to rest, because after
        // "yes" the window goes on to close.
        ASSERT_TRUE(test::WaitUntil([&] {
            const auto& seen = statuses_[key];
            return !seen.empty() && (seen.back() == "Completed" || seen.back() == "Stopped");
        }));
        ASSERT_EQ(desktop_.messages.size(), 1u);
        EXPECT_EQ(desktop_.messages[0].text,
                  "The program is currently busy.\nAre you sure you want to quit?");
        EXPECT_TRUE(desktop_.messages[0].style.yesNo);
        EXPECT_TRUE(desktop_.messages[0].style.noByDefault);  // Enter keeps the job running
        EXPECT_TRUE(visibleAfterClose);                       // never closes at once
        if (answer == DesktopServices::Answer::no) {
            EXPECT_EQ(statuses_[key].back(), "Completed");
            ASSERT_TRUE(QueueAtRest());
            EXPECT_EQ(statuses_[later].back(), "Completed");
            EXPECT_TRUE(window_->isVisible());
            EXPECT_FALSE(window_->quitprog());
        } else {
            EXPECT_TRUE(window_->quitprog());
            EXPECT_EQ(statuses_[key].back(), "Stopped");
            // Yes also gives up the waiting rows; otherwise the next job would start before the
            // window could close.
            EXPECT_EQ(statuses_[later].back(), "Cancelled");
            ASSERT_TRUE(test::WaitUntil([&] { return !window_->isVisible(); }));
            // The window outlives the stopped job by a moment, as the gap between two jobs does.
            // The time is taken once RunTool has returned on the worker's thread.
            EXPECT_GE(Clock::now() - ended, std::chrono::milliseconds(900));
        }
    }
}

// A modal dialog runs its own event loop on the window's thread. Two jobs with two tool steps each
// must get through while that loop is the one running.
TEST_F(QueueTest, AModalDialogHoldsUpNeitherTheToolNorTheNextStepNorTheNextJob) {
    const std::string first = QueueFile(*window_, "one.mkv");
    const std::string second = QueueFile(*window_, "two.mkv");
    window_->analysisStage = [&](Form1& worker) {
        worker.setstatus("Muxing");
        worker.ExecuteDos({FakeTool(), "sleep:300"}, false);
        worker.setstatus("Checking Output");
        worker.ExecuteDos({FakeTool(), "sleep:100"}, false);
        worker.EndJob("Completed");
    };
    // A modal dialog opens while the first tool runs and stays open until both jobs have
    // ended, or 20 seconds have passed.
    bool endedWhileOpen = false;
    QTimer::singleShot(100, window_.get(), [&] {
        QDialog dialog(window_.get());
        dialog.setModal(true);
        // Looks at both rows every 20 ms from inside the dialog's loop, since the code after
        // exec() does not run until the dialog closes.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (window_->queue().column(first, colStatus) == "Completed" &&
                window_->queue().column(second, colStatus) == "Completed") {
                // Read before accept(), which hides the dialog.
                endedWhileOpen = dialog.isVisible();
                dialog.accept();
            }
        });
        watch.start(20);
        // The way out if the jobs hang: the dialog closes without endedWhileOpen being set, and
        // the test fails instead of blocking. The dialog is the timer's context, so an earlier end
        // of the dialog drops the timer.
        QTimer::singleShot(20000, &dialog, &QDialog::reject);
        dialog.exec();
    });
    window_->flushqueue();
    // Longer than the dialog's 20 seconds, so a held-up queue shows as a failed expectation below
    // and not as a timeout here.
    ASSERT_TRUE(test::WaitUntil([&] { return !window_->isrunning(); }, 30000));
    EXPECT_TRUE(endedWhileOpen);
    const std::vector<std::string> done = {"Processing", "Muxing", "Checking Output", "Completed"};
    EXPECT_EQ(statuses_[first], done);
    EXPECT_EQ(statuses_[second], done);
}

TEST_F(QueueTest, TheQueueComesBackAfterARestartWithTheRunningRowQueued) {
    const std::string done = QueueFile(*window_, "done.mkv");
    // The tab here and the line break in the reason below must survive the saved file, whatever it
    // uses to part its fields and rows.
    const std::string failed = QueueFile(*window_, "failed\tname.mkv");
    const std::string running = QueueFile(*window_, "running.mkv");
    window_->queue().setColumn(done, colStatus, "Completed");
    window_->queue().setColumn(failed, colStatus, "Muxing Failed!");
    window_->queue().setReason(failed, "tsmuxer said:\nno video");
    window_->queue().setLog(failed, dir_.file("state/korvane/logs/failed.log"));
    // Marks the row as the running one without a worker, which leaves the queue as it stands in
    // the middle of a job.
    window_->queue().setRunning(running);
    window_->queue().setColumn(running, colStatus, "Muxing");
    window_->queue().setColumn(running, colSplit, "4590207");
    // A copy, because resetting the window destroys the queue that the restored rows are compared
    // with.
    const JobQueue before = window_->queue();

    // korvane goes while the job runs (as when it dies: the last save shows the row running).
    // The next start reads the queue back with that row queued, but starts nothing by itself:
    // a film that ends korvane would otherwise end it at every start.
    window_.reset();
    std::vector<std::string> started;
    const auto stage = [&](Form1& worker) {
        started.push_back(worker.thefilename);
        worker.EndJob("Completed");
    };
    auto again = Start();
    again->analysisStage = stage;
    ASSERT_TRUE(test::WaitUntil([&] { return again->queue().count() == 3; }));
    // Positions count from 1, while the list widget's items count from 0.
    for (int position = 1; position <= 3; ++position) {
        const JobRow& was = *before.at(position);
        const JobRow& now = *again->queue().at(position);
        for (int c = 0; c < kJobColumns; ++c) {
            // Status is left out because it may change: the row saved as "Muxing" comes back as
            // "Queued". It is checked row by row below.
            if (c != colStatus) {
                EXPECT_EQ(now.columns[size_t(c)], was.columns[size_t(c)]) << position << " " << c;
            }
        }
    }
    EXPECT_EQ(again->queue().column(1, colStatus), "Completed");
    EXPECT_EQ(again->queue().column(2, colStatus), "Muxing Failed!");
    EXPECT_EQ(again->queue().at(2)->reason, "tsmuxer said:\nno video");
    EXPECT_EQ(again->queue().at(2)->log, dir_.file("state/korvane/logs/failed.log"));
    EXPECT_EQ(again->queue().column(3, colStatus), "Queued");
    EXPECT_EQ(again->controls().ListView1->topLevelItemCount(), 3);
    // Gives an unwanted automatic start half a second to happen; checked at once, the empty list
    // would prove nothing.
    test::Settle(500);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(again->isrunning());
    EXPECT_FALSE(again->controls().queuenotice->isHidden());
    EXPECT_FALSE(again->controls().startqueue->isHidden());
    // The notice has to name the film that was running, in quotes, so the user knows which one to
    // be wary of.
    EXPECT_NE(again->controls().queuenotice->text().toStdString().find("\"running.mkv\""),
              std::string::npos)
        << again->controls().queuenotice->text().toStdString();

    // Closed again without starting: the next start still waits.
    again.reset();
    again = Start();
    again->analysisStage = stage;
    ASSERT_TRUE(test::WaitUntil([&] { return again->queue().count() == 3; }));
    test::Settle(500);
    EXPECT_TRUE(started.empty());
    ASSERT_FALSE(again->controls().startqueue->isHidden());

    // The user starts it: the row runs, the notice goes.
    test::Click(again->controls().startqueue);
    // Not running is also true before the job begins, so the wait asks for a started job as well.
    ASSERT_TRUE(test::WaitUntil([&] { return !again->isrunning() && !started.empty(); }, 20000));
    // The completed and the failed row are not run again; only the row that came back as queued
    // is.
    EXPECT_EQ(started, std::vector<std::string>{src("running.mkv")});
    EXPECT_EQ(again->queue().column(3, colStatus), "Completed");
    EXPECT_TRUE(again->controls().queuenotice->isHidden());
    EXPECT_TRUE(again->controls().startqueue->isHidden());
}

TEST_F(QueueTest, ASavedQueueTheWindowCannotUseIsToldAndNeverWrittenOver) {
    QueueFile(*window_, "a.mkv");
    QueueFile(*window_, "b.mkv");
    window_.reset();
    const std::string path = SavedQueuePath();
    std::string text = test::ReadFile(path);
    // Makes sure of the header before it is changed: "korvane queue 1" is 15 characters, so the
    // replacement below alters the version digit and keeps the line break.
    ASSERT_EQ(text.rfind("korvane queue 1\n", 0), 0u) << text;
    text.replace(0, 15, "korvane queue 7");  // a later version's file
    test::WriteFile(path, text);

    auto again = Start();
    test::Settle(300);
    EXPECT_EQ(again->queue().count(), 0);
    const std::string notice = again->controls().queuenotice->text().toStdString();
    EXPECT_FALSE(again->controls().queuenotice->isHidden());
    const size_t at = notice.find(path + ".unread-");
    ASSERT_NE(at, std::string::npos) << notice;
    // The name ends at the first space, dot or semicolon after the prefix. The search starts 8
    // characters past the path, the length of ".unread-", because the path may hold dots of its
    // own. If none follows, the name runs to the end of the notice.
    const std::string aside =
        notice.substr(at, notice.find_first_of(" .;", at + path.size() + 8) - at);
    EXPECT_EQ(test::ReadFile(aside), text);
    // A change saves a new queue; the file kept aside stays as it was.
    QueueFile(*again, "c.mkv");
    test::Settle(500);
    again.reset();
    EXPECT_EQ(test::ReadFile(aside), text);
    EXPECT_NE(test::ReadFile(path).find("c.mkv"), std::string::npos);

    // A FIFO in the queue's place neither holds up the start nor is replaced by a save.
    std::filesystem::remove(path);
    // Opening a FIFO for reading normally blocks until a writer comes, so a start that opened it
    // without checking the file type would hang here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Keeps the test itself from hanging: finish() tells afterwards whether the start had been
    // waiting on the FIFO.
    test::FifoRescue rescue(path);
    again = Start();
    test::Settle(300);
    EXPECT_FALSE(rescue.finish()) << "the start waited on the FIFO";
    EXPECT_NE(again->controls().queuenotice->text().toStdString().find("not a regular file"),
              std::string::npos);
    QueueFile(*again, "d.mkv");
    test::Settle(500);
    again.reset();
    struct stat st {};
    // lstat looks at the path itself and follows no link, so a regular file or a link put there by
    // a save would be seen.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(QueueTest, WaitingRowsOfACleanlyEndedRunStartByThemselves) {
    // The last run went with rows still waiting but no job running (closed between jobs, or
    // after Stop): they go on at the next start.
    const std::string stopped = QueueFile(*window_, "stopped.mkv");
    QueueFile(*window_, "waiting.mkv");
    // No row is marked as running here, which is the difference from the restart test above where
    // the queue waits for the user.
    window_->queue().setColumn(stopped, colStatus, "Stopped");
    window_.reset();
    std::vector<std::string> started;
    auto again = Start();
    again->analysisStage = [&](Form1& worker) {
        started.push_back(worker.thefilename);
        worker.EndJob("Completed");
    };
    ASSERT_TRUE(test::WaitUntil([&] { return !again->isrunning() && !started.empty(); }, 20000));
    EXPECT_EQ(started, std::vector<std::string>{src("waiting.mkv")});
    EXPECT_EQ(again->queue().column(1, colStatus), "Stopped");
    EXPECT_TRUE(again->controls().queuenotice->isHidden());
}

// The three rows cover what decides the menu: status, log and place in the list. Here a has
// failed, b is completed with a log, and c was stopped.
TEST_F(QueueTest, RetryMoveAndRemoveFromTheRowMenu) {
    const std::string a = QueueFile(*window_, "a.mkv");
    const std::string b = QueueFile(*window_, "b.mkv");
    const std::string c = QueueFile(*window_, "c.mkv");
    window_->queue().setColumn(a, colStatus, "Muxing Failed!");
    window_->queue().setReason(a, "no video");
    window_->queue().setColumn(b, colStatus, "Completed");
    window_->queue().setColumn(c, colStatus, "Stopped");
    window_->queue().setLog(b, dir_.file("b.log"));
    // Read from the list widget and not from the queue, so the checks cover what the user sees.
    const auto shownOrder = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < ui_.ListView1->topLevelItemCount(); ++i) {
            names.push_back(ui_.ListView1->topLevelItem(i)->text(colFileName).toStdString());
        }
        return names;
    };

    struct Case {
        std::string key;
        bool log, folder, retry, up, down, remove;
    };
    // The first row cannot move up and the last cannot move down. Retry is for the failed and the
    // stopped row, the folder for the completed one, and the log for the row that has one.
    for (const Case& k : {Case{a, false, false, true, false, true, true},
                          Case{b, true, true, false, true, true, true},
                          Case{c, false, false, true, true, false, true}}) {
        const MainWindow::RowActions can = window_->rowActions(k.key);
        EXPECT_EQ(std::vector<bool>({can.showLog, can.openFolder, can.retry, can.moveUp,
                                     can.moveDown, can.remove}),
                  std::vector<bool>({k.log, k.folder, k.retry, k.up, k.down, k.remove}))
            << k.key;
    }
    EXPECT_TRUE(window_->showLog(b));
    EXPECT_TRUE(window_->openOutputFolder(b));
    EXPECT_EQ(desktop_.opened, (std::vector<std::string>{dir_.file("b.log"), dest()}));
    EXPECT_FALSE(window_->showLog(a));  // no log yet: nothing opens

    // Move: the list shows the new order at once, and a job picks up rows in that order.
    ui_.ListView1->setCurrentItem(ui_.ListView1->topLevelItem(2));
    EXPECT_TRUE(window_->queue().move(c, -1));
    EXPECT_EQ(shownOrder(), (std::vector<std::string>{"a.mkv", "c.mkv", "b.mkv"}));
    // The selection belongs to the row and not to the position: c was selected in third place and
    // still is in second.
    EXPECT_EQ(window_->selectedKey(), c);
    EXPECT_FALSE(window_->queue().move(a, -1));
    EXPECT_TRUE(window_->queue().move(a, 1));
    EXPECT_EQ(shownOrder(), (std::vector<std::string>{"c.mkv", "a.mkv", "b.mkv"}));

    std::vector<std::string> ran;
    window_->analysisStage = [&](Form1& worker) {
        ran.push_back(worker.listkey);
        worker.EndJob("Completed");
    };
    EXPECT_FALSE(window_->retryRow(b));  // done already
    // Retry on the queue only makes a wait again; retryRow on the window also gets the queue
    // going. That is why a has not run before c is added, and why c, which stands above a, runs
    // first.
    EXPECT_TRUE(window_->queue().retry(a));
    EXPECT_TRUE(window_->retryRow(c));
    // After the moves a is in second place. Its old failure reason goes with the retry, so it
    // cannot stay beside the new result.
    EXPECT_TRUE(window_->queue().at(2)->reason.empty());
    ASSERT_TRUE(QueueAtRest());
    EXPECT_EQ(ran, (std::vector<std::string>{c, a}));
    EXPECT_EQ(window_->queue().column(a, colStatus), "Completed");

    // A running row stays; any other goes.
    window_->queue().setRunning(a);
    EXPECT_FALSE(window_->rowActions(a).remove);
    EXPECT_FALSE(window_->queue().remove(a));
    window_->queue().setRunning("");
    EXPECT_TRUE(window_->queue().remove(b));
    EXPECT_EQ(shownOrder(), (std::vector<std::string>{"c.mkv", "a.mkv"}));
}

TEST_F(QueueTest, DeleteCancelsAQueuedRowAndClearWaitsForTheQueueToRest) {
    const std::string a = QueueFile(*window_, "a.mkv");
    const std::string b = QueueFile(*window_, "b.mkv");
    window_->queue().setColumn(b, colStatus, "Processing");
    // Kept to show that cancelling changes the existing row in the list and does not replace it.
    QTreeWidgetItem* rowA = ui_.ListView1->topLevelItem(0);
    QTreeWidgetItem* rowB = ui_.ListView1->topLevelItem(1);

    ui_.ListView1->setCurrentItem(rowB);
    // The handler is called directly because selecting an item from code is not a click. It
    // decides from the row's status whether Delete is enabled.
    window_->ListView1_ItemClick(b);
    EXPECT_FALSE(ui_.delitem->isEnabled());
    ui_.ListView1->setCurrentItem(rowA);
    window_->ListView1_ItemClick(a);
    EXPECT_TRUE(ui_.delitem->isEnabled());
    // Delete on a waiting row cancels it and leaves it in the list, and a cancelled row cannot be
    // deleted a second time.
    ui_.delitem->click();
    EXPECT_EQ(window_->queue().column(a, colStatus), "Cancelled");
    EXPECT_EQ(rowA->text(colStatus), "Cancelled");
    EXPECT_FALSE(ui_.delitem->isEnabled());

    // Sets up by hand a Clear button that is still enabled while the queue runs. The click must
    // remove nothing and turn the button off.
    window_->setIsrunning(true);
    window_->setButtonEnabled(WindowLink::Button::clearall, true);
    ui_.clearall->click();
    EXPECT_EQ(ui_.ListView1->topLevelItemCount(), 2);
    EXPECT_FALSE(ui_.clearall->isEnabled());
    window_->setIsrunning(false);
    // Called directly, since click() does nothing on a disabled button.
    window_->clearall_Click();
    EXPECT_EQ(ui_.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(window_->queue().count(), 0);
    // Clearing does not restart the numbering: two rows were added before, so the new one gets
    // key2 and no old key ever means a new row.
    EXPECT_EQ(QueueFile(*window_, "c.mkv"), "key2");
}

}  // namespace
}  // namespace korvane
