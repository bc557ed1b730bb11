// What a desktop user expects of the window: full statuses in tooltips, the question before an
// output is replaced, typed paths, progress across a job's phases, the notification at the end
// of the queue, and one window per user.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <map>

#include "common/instance_lock.h"
#include "converter/window/instance_handover.h"
#include "window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;
using Answer = DesktopServices::Answer;

std::string Tip(const MainWindowControls& ui, int position, int column) {
    return ui.ListView1->topLevelItem(position - 1)->toolTip(column).toStdString();
}

TEST_F(WindowTest, EveryRowTellsItsWholeStoryInItsTooltip) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    const std::string failed = QueueFile(*window, "failed.mkv");
    const std::string recoded = QueueFile(*window, "recoded.mkv");
    test::WriteFile(src("again.mkv"), "x");
    test::WriteFile(dest() + "/again.mpg", "earlier output");
    ScanOptions options;
    scandir(window->queue(), src(), window->snapshot(), options, src());  // Ignore Converted on
    const std::string status =
        "Insufficient Disk Space on Drive /media/usb, You have 1.5GB you need 4.2GB";
    window->queue().setColumn(failed, colStatus, status);
    window->queue().setColumn(recoded, colTranscode, "Yes (REF)");
    window->analysisStage = [](Form1& worker) { worker.EndJob("Completed"); };
    // The scan queued failed.mkv and recoded.mkv again, but not again.mkv; queue it by hand as
    // the scan would without the rule, so the worker's own rule skips it.
    doaddfile(window->queue(), src("again.mkv"), window->snapshot(), false);
    const int again = window->queue().count();
    window->queue().setColumn(again, colIgnoreConverted, "1");
    window->flushqueue();
    // Three jobs, each picked up on a tick of the one-second queue timer.
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isrunning(); }, 15000));

    EXPECT_EQ(Tip(ui, 1, colStatus), src("failed.mkv") + "\nStatus: " + status);
    EXPECT_EQ(Tip(ui, 1, colFileName), Tip(ui, 1, colStatus));
    EXPECT_NE(Tip(ui, 2, colTranscode)
                  .find("Transcode: Yes (REF): the video needs more "
                        "reference frames"),
              std::string::npos);
    EXPECT_EQ(window->queue().column(again, colStatus), "Skipped");
    EXPECT_NE(Tip(ui, again, colStatus)
                  .find("The output " + dest() +
                        "/again.mpg already exists (\"Ignore Already "
                        "Converted\" is on)."),
              std::string::npos)
        << Tip(ui, again, colStatus);
}

TEST_F(WindowTest, TheWindowSizeAndColumnWidthsAreKeptForTheNextRun) {
    {
        auto window = StartInstalled();
        window->resize(1111, 777);
        window->controls().ListView1->header()->resizeSection(colDestDir, 345);
        window->close();
    }
    auto again = StartInstalled();
    EXPECT_EQ(again->size(), QSize(1111, 777));
    EXPECT_EQ(again->controls().ListView1->header()->sectionSize(colDestDir), 345);
    // A damaged list of widths leaves the columns as they come.
    again->close();
    SettingsStore().save("queuecolumns", "x,,-5");
    auto third = StartInstalled();
    EXPECT_GT(third->controls().ListView1->header()->sectionSize(colFileName), 20);
}

TEST_F(WindowTest, AddFileAsksBeforeAnExistingOutputIsReplaced) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    window->analysisStage = [](Form1& worker) { worker.EndJob("Completed"); };
    test::WriteFile(src("film.mkv"), "x");
    test::WriteFile(dest() + "/film.mpg", "the earlier output");
    for (Answer answer : {Answer::no, Answer::yes}) {
        desktop_.files.push_back(src("film.mkv"));
        ui.choosefile->click();
        desktop_.answers.push_back(answer);
        desktop_.messages.clear();
        ui.addfile->click();
        ASSERT_EQ(desktop_.messages.size(), 1u);
        EXPECT_NE(
            desktop_.messages[0].text.find("already holds an output converted from\nfilm.mkv"),
            std::string::npos);
        EXPECT_TRUE(desktop_.messages[0].style.yesNo);
        EXPECT_EQ(window->queue().count(), answer == Answer::yes ? 1 : 0);
    }
    // No output there: no question.
    test::WriteFile(src("new.mkv"), "x");
    desktop_.files.push_back(src("new.mkv"));
    ui.choosefile->click();
    desktop_.messages.clear();
    ui.addfile->click();
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_EQ(window->queue().count(), 2);
}

TEST_F(WindowTest, TypedAndPastedPathsAreCheckedLikeBrowsedOnes) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    test::WriteFile(src("show.part1.rar"), "x");
    test::WriteFile(src("show.part2.rar"), "x");
    std::filesystem::create_directories(dir_.file("other dest"));
    const auto type = [](QLineEdit* field, const std::string& text) {
        field->setText(QString::fromStdString(text));
        emit field->editingFinished();
    };
    struct Case {
        QLineEdit* field;
        std::string typed;
        std::string shown;
        bool refused;
    };
    const Case cases[] = {
        {ui.filesource, src("show.part2.rar"), src("show.part1.rar"), false},
        {ui.filesource, "file://" + src("show.part1.rar"), src("show.part1.rar"), false},
        {ui.filesource, src("nothing.mkv"), "", true},
        {ui.dirsource, src() + "/", src(), false},
        {ui.dirsource, src("show.part1.rar"), "", true},  // a file is no folder
        {ui.filedest, dir_.file("other dest"), dir_.file("other dest"), false},
        // A missing destination is named under the field with the offer to create it (its own
        // test); the field keeps the folder that is there.
        {ui.dirdest, dir_.file("gone"), dir_.file("other dest"), false},
        {ui.dirdest, src("show.part1.rar"), dir_.file("other dest"), true},
        {ui.tempdir, dir_.file("gone"), temp(), true},
        {ui.tempdir, dest(), dest(), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        desktop_.messages.clear();
        type(k.field, k.typed);
        EXPECT_EQ(k.field->text().toStdString(), k.shown);
        EXPECT_EQ(desktop_.messages.size(), k.refused ? 1u : 0u);
    }
    EXPECT_EQ(SettingsStore().get("destdir"), dir_.file("other dest"));
    EXPECT_EQ(ui.dirdest->text().toStdString(), dir_.file("other dest"));
    EXPECT_EQ(SettingsStore().get("tempdir"), dest());
    EXPECT_EQ(desktop_.messages.size(), 0u);
}

TEST_F(WindowTest, TheBarFollowsTheWholeJobAndTheQueueEndIsAnnounced) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    std::vector<std::pair<std::string, std::string>> notifications;
    window->notify = [&](const std::string& summary, const std::string& body) {
        notifications.push_back({summary, body});
    };
    std::vector<int> bar;
    std::vector<std::string> info;
    int firstJobBar = -1;
    window->analysisStage = [&](Form1& worker) {
        for (const char* stage : {"Unraring", "Patching DTS", "Muxing"}) {
            worker.setstatus(stage);
            for (int value : {0, 50, 100}) {
                worker.window().setProgressValue(value);
                test::OnWindow(window.get(), [&] { bar.push_back(ui.ProgressBar1->value()); });
                EXPECT_EQ(worker.window().progressValue(), value);  // the monitors' own value
            }
            test::OnWindow(window.get(), [&] { info.push_back(ui.jobinfo->text().toStdString()); });
        }
        worker.EndJob(worker.listkey == "key0" ? "Completed" : "Muxing Failed!");
        if (worker.listkey == "key0") {
            test::OnWindow(window.get(), [&] { firstJobBar = ui.ProgressBar1->value(); });
        }
    };
    QueueFile(*window, "one.mkv");
    QueueFile(*window, "two.mkv");
    window->flushqueue();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isrunning(); }));

    ASSERT_EQ(bar.size(), 18u);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.begin() + 9)) << ::testing::PrintToString(bar);
    EXPECT_EQ(bar[6], bar[5]);  // muxing starts where the earlier phases left the bar
    EXPECT_GT(bar[7], bar[6]);
    EXPECT_GE(bar[8], 95);
    EXPECT_EQ(firstJobBar, 100);
    EXPECT_EQ(info[0].rfind("Job 1 of 2", 0), 0u);
    EXPECT_EQ(info[3].rfind("Job 2 of 2", 0), 0u);
    // The last job failed: the bar does not stand full over a film that is not there.
    EXPECT_EQ(ui.ProgressBar1->value(), 0);
    EXPECT_TRUE(ui.jobinfo->text().isEmpty());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].second, "1 converted or skipped, 1 not converted");
}

// A notification service of the test's own on a bus of its own: it records each Notify and
// answers with the next id, as a desktop's notification daemon does.
class StandInNotifications : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.member() != "Notify") {
            return false;
        }
        calls.push_back(message.arguments());
        bus.send(message.createReply(QVariant::fromValue(uint(40 + calls.size()))));
        return true;
    }
    std::vector<QList<QVariant>> calls;
};

TEST_F(WindowTest, TheQueueEndNotificationOffersToOpenTheOutputFolder) {
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon (package dbus-daemon) is missing";
    ASSERT_TRUE(test::WaitUntil([&] { return daemon.canReadLine(); }));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection server = QDBusConnection::connectToBus(address, "notification-service");
    QDBusConnection client = QDBusConnection::connectToBus(address, "korvane-window");
    ASSERT_TRUE(server.isConnected() && client.isConnected());
    StandInNotifications service;
    ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &service));
    ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

    auto window = StartInstalled();
    window->useNotificationBus(client);
    std::map<std::string, std::string> endings;
    window->analysisStage = [&](Form1& worker) { worker.EndJob(endings[worker.listkey]); };
    const auto run = [&](const std::vector<std::pair<std::string, std::string>>& jobs) {
        for (const auto& [name, ending] : jobs) {
            endings[QueueFile(*window, name)] = ending;
        }
        const size_t before = service.calls.size();
        window->flushqueue();
        return test::WaitUntil(
            [&] { return !window->isrunning() && service.calls.size() == before + 1; }, 20000);
    };
    const auto signal = [&](uint id, const QString& key) {
        QDBusMessage picked = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        picked << id << key;
        server.send(picked);
        test::Settle(300);
    };

    // A film made: the notification carries the offer; picking it opens the destination.
    ASSERT_TRUE(run({{"made.mkv", "Completed"}, {"broken.mkv", "Muxing Failed!"}}));
    ASSERT_EQ(service.calls.size(), 1u);
    const QList<QVariant> shown = service.calls[0];
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[3].toString(), "korvane: the queue has ended");
    EXPECT_EQ(shown[4].toString(), "1 converted or skipped, 1 not converted");
    const QStringList actions = shown[5].toStringList();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1], "Open Output Folder");
    signal(41, "other-key");  // not our action
    signal(99, actions[0]);   // not our notification
    EXPECT_TRUE(desktop_.opened.empty());
    signal(41, actions[0]);
    EXPECT_EQ(desktop_.opened, std::vector<std::string>{dest()});
    signal(41, actions[0]);  // once only
    EXPECT_EQ(desktop_.opened.size(), 1u);

    // Nothing made in the run: no offer.
    ASSERT_TRUE(run({{"broken again.mkv", "Muxing Failed!"}}));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_TRUE(service.calls[1][5].toStringList().isEmpty());
    EXPECT_EQ(service.calls[1][4].toString(), "1 converted or skipped, 2 not converted");

    daemon.terminate();
    daemon.waitForFinished();
}

TEST_F(WindowTest, ASecondLaunchHandsItsFilesToTheRunningWindow) {
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    InstanceLock lock("korvane");
    ASSERT_TRUE(lock.acquired());
    auto window = StartInstalled();
    window->analysisStage = [](Form1& worker) { worker.EndJob("Completed"); };
    auto server = std::make_unique<InstanceServer>();
    server->onFiles = [&](const std::vector<std::string>& paths) { window->openFiles(paths); };
    ASSERT_TRUE(server->listen());
    test::WriteFile(src("handed over.mkv"), "x");

    // The real program, started as a file manager's "Open with" would start it, from another
    // working folder and with a relative name.
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(src()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QString::fromStdString(test::BinDir() + "/korvane"), {"handed over.mkv"});
    ASSERT_TRUE(test::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->queue().count() == 1 && !window->isrunning(); }));
    EXPECT_EQ(window->queue().column(1, colFullPath), src("handed over.mkv"));
    EXPECT_EQ(window->queue().column(1, colStatus), "Completed");

    // No window answering: the second launch says so instead of opening another queue.
    server.reset();
    std::filesystem::remove(InstanceServer::SocketPath());
    EXPECT_FALSE(HandOverToRunningInstance({src("handed over.mkv")}, 300));
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(WindowTest, AProgramFolderWithTheBuildsMarkIsInstalledForEveryUser) {
    const std::string kNotInstalled = "korvane is not properly installed.";
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        std::filesystem::remove_all(dir_.file("config"));  // a user who never ran korvane
        std::filesystem::remove(program() + "/" + kInstalledMark);
        if (marked) {
            test::WriteFile(program() + "/" + kInstalledMark, "korvane 2.4.9\n");
        }
        desktop_.messages.clear();
        auto window = Start();
        bool told = false;
        for (const auto& message : desktop_.messages) {
            told = told || message.text.rfind(kNotInstalled, 0) == 0;
        }
        EXPECT_EQ(told, !marked);
        EXPECT_EQ(SettingsStore().get("installed"), "0");  // the user's own setting stays
    }
    // The build itself leaves the mark next to the program.
    EXPECT_TRUE(std::filesystem::exists(test::BinDir() + "/" + kInstalledMark));
}

// The real box: what Enter answers is what its default button says.
TEST(QtDesktopServicesTest, EnterAnswersNoOnlyToTheDangerousQuestion) {
    const struct {
        DesktopServices::Style style;
        Answer enter;
    } cases[] = {{DesktopServices::kQuestion, Answer::yes},
                 {DesktopServices::kDangerousQuestion, Answer::no}};
    for (const auto& k : cases) {
        QtDesktopServices desktop;
        QPushButton* shownDefault = nullptr;
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownDefault = box->defaultButton();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        EXPECT_EQ(desktop.MsgBox("Really?", k.style), k.enter);
        EXPECT_NE(shownDefault, nullptr);
    }
}

TEST(KorvaneProgram, TellsItsVersion) {
    const test::RunResult run = test::Run({test::BinDir() + "/korvane", "--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "korvane " KORVANE_VERSION "\n");
}

// What the window could not take is said on standard error with a failing exit, before any
// window opens (no display is needed to see it).
TEST(KorvaneProgram, RefusesUnknownOptionsAndMissingFiles) {
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--frobnicate"}, "korvane: unknown option --frobnicate (korvane --help lists them)\n"},
        {{"/nowhere/nothere.mkv"}, "korvane: /nowhere/nothere.mkv: no such file or folder\n"},
        {{"/", "-x"}, "korvane: unknown option -x (korvane --help lists them)\n"},
    };
    for (const auto& k : cases) {
        std::vector<std::string> argv = {test::BinDir() + "/korvane"};
        argv.insert(argv.end(), k.arguments.begin(), k.arguments.end());
        const test::RunResult run = test::Run(argv);
        EXPECT_EQ(run.exitCode, 2) << k.said;
        EXPECT_EQ(run.err, k.said);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace korvane
