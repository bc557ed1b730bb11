#include "command_line.h"

namespace korvane::unrar {

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine command;
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "-?") {
        return command;
    }
    size_t wantedPaths = 0;
    if (args[0] == "lt") {
        command.action = CommandLine::Action::kList;
        wantedPaths = 1;
    } else if (args[0] == "e") {
        command.action = CommandLine::Action::kExtract;
        wantedPaths = 3;
    } else {
        error = "unknown command \"" + args[0] + "\"";
        return std::nullopt;
    }

    std::vector<std::string> paths;
    bool switchesEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!switchesEnded && !arg.empty() && arg[0] == '-') {
            if (arg == "--") {
                switchesEnded = true;
            } else if (arg != "-dh") {
                error = "unknown switch \"" + arg + "\"";
                return std::nullopt;
            }
            continue;
        }
        // The first path ends the switches, as the converter puts them before the archive.
        switchesEnded = true;
        paths.push_back(arg);
    }
    if (paths.size() != wantedPaths) {
        error = "\"" + args[0] + "\" takes " +
                (wantedPaths == 1 ? std::string("an archive")
                                  : std::string("an archive, a member and a folder")) +
                ", got " + std::to_string(paths.size()) + " argument(s)";
        return std::nullopt;
    }
    for (const std::string& path : paths) {
        if (path.empty()) {
            error = "empty argument";
            return std::nullopt;
        }
    }
    command.archive = paths[0];
    if (command.action == CommandLine::Action::kExtract) {
        command.member = paths[1];
        command.folder = paths[2];
    }
    return command;
}

}  // namespace korvane::unrar
