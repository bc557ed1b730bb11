/*
 * Gathers the facts about the process that Form_Load weighs before it starts loader: the program
 * folder, the "-unloop" argument and the lock's verdict.
 */
#include "converter/window/startup_environment.h"

#include "common/instance_lock.h"
#include "common/start_process.h"
#include "common/system_helpers.h"

namespace korvane {

StartupEnvironment ProcessStartupEnvironment(const std::vector<std::string>& arguments,
                                             const InstanceLock& lock) {
    StartupEnvironment env;
    env.programFolder = ProgramFolder();
    // Any further argument makes this false.
    env.unloop = arguments.size() == 1 && arguments[0] == "-unloop";
    env.anotherInstance = !lock.acquired();
    env.startprocess = [](const std::vector<std::string>& argv) { startprocess(argv); };
    return env;
}

}  // namespace korvane
