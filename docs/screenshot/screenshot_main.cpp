// Takes the README's picture of korvane's main window: a queue with jobs of every ending, one
// running with the time left, and the row menu of a failed job that kept its log.
//   korvane_screenshot PROGRAM_FOLDER OUTPUT.png
// PROGRAM_FOLDER is a built program folder (build/bin). Run it on a display of its own
// (scripts/screenshot.sh uses xvfb-run) with a settings and state folder of its own.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "converter/queue/job_record.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"
#include "converter/window/startup_environment.h"

namespace {

using namespace korvane;

// Answers every box without showing it: the picture must not wait for a click.
class SilentDesktop : public DesktopServices {
  public:
    Answer MsgBox(const std::string& text, Style style) override {
        std::fprintf(stderr, "korvane_screenshot: %s\n", text.c_str());
        return style.yesNo ? Answer::no : Answer::ok;
    }
    std::optional<std::string> BrowseForFolder() override { return std::nullopt; }
    std::string BrowseForSourceFile() override { return {}; }
    bool ShellOpen(const std::string&) override { return false; }
};

// The queue of the picture. Returns the failed row's position.
int FillQueue(MainWindow& window, const std::string& logFolder) {
    JobSettings settings = window.snapshot();
    settings.destdir = "/home/user/Videos/PS3";
    const struct {
        const char* file;
        const char* status;
        const char* transcode;
    } rows[] = {
        {"/home/user/Downloads/Holiday 2024.mkv", "Completed", "No"},
        {"/home/user/Downloads/Concert.part1.rar", "Error Transcoding video", "Automatic"},
        {"/home/user/Downloads/Nature 1.mkv", "Completed (*With Warnings)", "No"},
        {"/home/user/Recordings/News.0000.ts", "Processing", "No"},
        {"/home/user/Downloads/Nature 2.mkv", "Queued", "Automatic"},
        {"/home/user/Downloads/Nature 10.mkv", "Queued", "Automatic"},
    };
    int failed = 0;
    for (const auto& row : rows) {
        const auto key = doaddfile(window.queue(), row.file, settings, false);
        window.queue().setColumn(*key, colTranscode, row.transcode);
        const std::string status = row.status;
        if (status == "Processing") {
            window.queue().setColumn(*key, colStatus, status);
            window.queue().setColumn(*key, colStatus, "Muxing");
            window.setProgressValue(62);
        } else if (status != "Queued") {
            // Ended as a job ends: its final status, then the end-of-job step.
            window.queue().setColumn(*key, colStatus, "Processing");
            if (status.rfind("Error", 0) == 0) {
                const std::string log = logFolder + "/2026-12-15_184930_Concert.part1.rar.log";
                std::filesystem::create_directories(logFolder);
                std::ofstream(log) << "korvane job log\n";
                window.queue().setReason(*key, "mencoder: the encoder wrote nothing");
                window.queue().setLog(*key, log);
                failed = window.queue().positionOf(*key);
            }
            window.queue().setColumn(*key, colStatus, status);
            window.dodelete(*key);
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: korvane_screenshot PROGRAM_FOLDER OUTPUT.png\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    StartupEnvironment env;
    env.programFolder = argv[1];
    SilentDesktop desktop;
    MainWindow window(env, desktop);
    if (!window.Form_Load()) {
        return 1;
    }
    window.resize(1000, window.height());
    window.show();
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string logs =
        std::string(state && *state ? state : "/tmp/korvane_screenshot") + "/korvane/logs";
    const int failed = FillQueue(window, logs);

    int result = 1;
    QTreeWidget* list = window.controls().ListView1;
    // The estimate of the time left needs a little of the running job's time; then the failed
    // row's menu opens (its own event loop) and the picture is taken while it shows.
    QTimer::singleShot(2600, &window, [&] {
        QTimer::singleShot(400, &window, [&] {
            // The window as it draws itself, the open menu drawn over it where it shows.
            QPixmap picture = window.grab();
            QWidget* menu = QApplication::activePopupWidget();
            if (menu) {
                const QPoint at =
                    menu->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
                QPainter painter(&picture);
                painter.drawPixmap(at, menu->grab());
            }
            result = picture.save(QString::fromLocal8Bit(argv[2]), "PNG") && menu ? 0 : 1;
            if (menu) {
                menu->close();
            }
            QApplication::quit();
        });
        QTreeWidgetItem* row = list->topLevelItem(failed - 1);
        const QRect place = list->visualItemRect(row);
        emit list->customContextMenuRequested(place.center() + QPoint(place.width() / 6, 0));
    });
    QApplication::exec();
    return result;
}
