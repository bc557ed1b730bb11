// loader: korvane's updater. Started by hand it starts korvane first; started by korvane it
// is told so with "-unloop". The update run itself (list, downloads, swap) is not in this build:
// after the start rules it ends.

#include <string>

#include "common/instance_lock.h"
#include "common/settings_store.h"
#include "common/start_process.h"
#include "common/system_helpers.h"

int main(int argc, char** argv) {
    using namespace korvane;
    const bool unloop = argc == 2 && std::string(argv[1]) == "-unloop";
    const std::string folder = ProgramFolder();

    if (!unloop) {
        startprocess({folder + "/korvane", "-unloop"});
    }
    InstanceLock lock("loader");
    if (!lock.acquired()) {
        return 0;
    }
    // "0" will make the update run ask before it updates; read now so that a broken store
    // shows up here first.
    const std::string autoupdate = SettingsStore().get("autoupdate");
    (void)autoupdate;
    return 0;
}
