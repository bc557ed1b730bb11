// loader: korvane's updater. Started by hand it starts korvane first; started by korvane it is
// told so with "-unloop". Then it updates the installation from the update server, when there is
// something to update, and ends.

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <string>

#include "common/system_helpers.h"
#include "updater/update_dialogs.h"
#include "updater/update_run.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    const bool unloop = argc == 2 && std::string(argv[1]) == "-unloop";
    const std::string folder = ProgramFolder();

    // On a desktop the messages are boxes; without a display (a terminal, a remote shell) they
    // are written to the terminal instead of failing to open a window.
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QtUpdateDialogs dialogs;
        runupdate(folder, unloop, dialogs);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TerminalUpdateDialogs dialogs;
    runupdate(folder, unloop, dialogs);
    return 0;
}
