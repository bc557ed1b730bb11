// korvane: the converter. Without arguments (or with "-unloop", given by the updater) it opens
// the main window; "--batch" and "--help" are the command-line uses.

#include <QApplication>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/instance_lock.h"
#include "common/printable_text.h"
#include "common/settings_store.h"
#include "converter/batch/batch_mode.h"
#include "converter/check/check_command.h"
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
    "  korvane --check PATH... say whether the PS3 plays these outputs (TS files, AVI files,\n"
    "                          AVCHD trees): \"plays\" or every breach found\n"
    "  korvane --version       show the version\n"
    "  korvane --help          show this text\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) {
        return korvane::RunBatch(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
        return korvane::RunCheckCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                        std::cerr);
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

    // What the window would take: files and folders that are there, or the updater's word.
    // Anything else is said at once, with a failing exit, instead of an empty window.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-unloop" && argc == 2) {
            break;
        }
        if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "korvane: unknown option %s (korvane --help lists them)\n",
                         korvane::PrintableText(argument).c_str());
            return 2;
        }
        struct stat st {};
        if (argument.rfind("file://", 0) != 0 && ::stat(argument.c_str(), &st) != 0) {
            std::fprintf(stderr, "korvane: %s: no such file or folder\n",
                         korvane::PrintableText(argument).c_str());
            return 2;
        }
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
