// korvane: the converter. Without arguments (or with "-unloop", given by the updater) it opens
// the main window; "--batch" and "--help" are the command-line uses.

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/instance_lock.h"
#include "common/settings_store.h"
#include "converter/batch/batch_mode.h"
#include "converter/window/desktop_services.h"
#include "converter/window/instance_handover.h"
#include "converter/window/main_window.h"
#include "converter/window/startup_environment.h"

namespace {

constexpr const char* kUsage =
    "korvane " KORVANE_VERSION
    " - PS3 Video Converter\n"
    "\n"
    "Turns MKV files, MKV files inside RAR archives and TS recordings into files a PS3 plays.\n"
    "\n"
    "Usage:\n"
    "  korvane                 open the main window\n"
    "  korvane FILE|FOLDER...  open the main window and queue these (a running window of\n"
    "                          this user takes them instead)\n"
    "  korvane --batch PATH... convert without a window\n"
    "  korvane --version       show the version\n"
    "  korvane --help          show this text\n";

// Answers every box without showing it: the screenshot run must not wait for a click.
class SilentDesktop : public korvane::DesktopServices {
  public:
    Answer MsgBox(const std::string& text, Style style) override {
        std::fprintf(stderr, "korvane: %s\n", text.c_str());
        return style.yesNo ? Answer::no : Answer::ok;
    }
    std::optional<std::string> BrowseForFolder() override { return std::nullopt; }
    std::string BrowseForSourceFile() override { return {}; }
    bool ShellOpen(const std::string&) override { return false; }
};

// Shows the window as start-up leaves it, writes a PNG of it and ends. For the documentation;
// the updater is not started.
int Screenshot(korvane::StartupEnvironment env, const char* file) {
    env.startprocess = nullptr;
    SilentDesktop desktop;
    korvane::MainWindow window(env, desktop);
    if (!window.Form_Load()) {
        return 1;
    }
    window.show();
    int result = 1;
    QTimer::singleShot(700, &window, [&] {
        result = window.grab().save(QString::fromLocal8Bit(file), "PNG") ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) {
        return korvane::RunBatch(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("korvane " KORVANE_VERSION);
        return 0;
    }

    // What an installer does: marks korvane installed for the user who runs it. The build's
    // install step and the set-up script use it.
    if (argc == 2 && std::strcmp(argv[1], "--installed") == 0) {
        korvane::SettingsStore().save("installed", "1");
        return 0;
    }

    // Without a display the window cannot open; say what works instead of Qt's abort.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fputs(
            "korvane: no display to open the window on; to convert from this terminal:\n"
            "  korvane --batch --dest FOLDER FILE_OR_FOLDER...   (korvane --batch --help)\n",
            stderr);
        return 2;
    }

    QApplication app(argc, argv);
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    korvane::InstanceLock lock("korvane");

    if (arguments.size() == 2 && arguments[0] == "--screenshot") {
        return Screenshot(korvane::ProcessStartupEnvironment({}, lock), argv[argc - 1]);
    }

    // "-unloop" is the updater's word; anything else names files to queue.
    std::vector<std::string> files;
    if (!(arguments.size() == 1 && arguments[0] == "-unloop")) {
        files = arguments;
    }
    // One window per user: a second launch hands its files to the first and ends.
    if (!lock.acquired()) {
        if (korvane::HandOverToRunningInstance(files)) {
            return 0;
        }
        std::fputs("korvane: another korvane window runs but does not answer\n", stderr);
        return 1;
    }
    korvane::InstanceServer server;
    server.listen();

    korvane::QtDesktopServices desktop;
    korvane::MainWindow window(korvane::ProcessStartupEnvironment(arguments, lock), desktop);
    if (!window.Form_Load()) {
        return 1;
    }
    window.show();
    // Queueing may run a whole job before it returns: never inside the socket's own handler,
    // and only once the event loop runs.
    server.onFiles = [&window](const std::vector<std::string>& paths) {
        QTimer::singleShot(0, &window, [&window, paths] { window.openFiles(paths); });
    };
    if (!files.empty()) {
        server.onFiles(files);
    }
    return QApplication::exec();
}
