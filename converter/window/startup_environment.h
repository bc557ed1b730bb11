#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane {

class InstanceLock;

// The file the build and the install step put into the program folder: korvane started from
// that folder counts as installed for every user.
inline constexpr const char* kInstalledMark = "korvane.installed";

// What start-up needs to know of the process it runs in; the program fills it from its command
// line and its instance lock, tests fill it by hand.
struct StartupEnvironment {
    // The folder of the korvane program; the tool folder is its "tools" subfolder.
    std::string programFolder;
    // The command line was exactly "-unloop": loader started us and is running already.
    bool unloop = false;
    // Another korvane holds the instance lock; it has started loader itself.
    bool anotherInstance = false;
    // Starts a program without waiting for it (the updater).
    std::function<void(const std::vector<std::string>&)> startprocess;
};

// The environment of this process: program folder from /proc/self/exe, the command line after
// the program name, the lock's verdict and the real startprocess.
StartupEnvironment ProcessStartupEnvironment(const std::vector<std::string>& arguments,
                                             const InstanceLock& lock);

}  // namespace korvane
