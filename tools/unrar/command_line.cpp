/*
 * Turns the argument list into a CommandLine, or into an error text for the caller to print. The
 * first word picks the action and how many paths it needs, the paths are counted off from the end,
 * and whatever lies between must be a known switch.
 */
#include "command_line.h"

namespace korvane::unrar {

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine command;
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    // Anything after a help word is ignored, and the command keeps its default action, kHelp.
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

    // The paths are the last arguments, however they are spelled: a relative "-film.rar" or a
    // member "-x.mkv" is a name, never a switch. Only switches may stand before them.
    const size_t given = args.size() - 1;
    // "e -dh a.rar m d" has given 4 and wantedPaths 3, so leading is 1 and only "-dh" is checked
    // as a switch. With too few arguments all of them are checked, so an unknown switch is
    // reported before the wrong count.
    const size_t leading = given >= wantedPaths ? given - wantedPaths : given;
    bool countWrong = given < wantedPaths;
    for (size_t i = 1; i <= leading; ++i) {
        if (args[i] == "-dh" || args[i] == "--") {
            continue;
        }
        if (!args[i].empty() && args[i][0] == '-') {
            error = "unknown switch \"" + args[i] + "\"";
            return std::nullopt;
        }
        countWrong = true;
    }
    if (countWrong) {
        size_t plain = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            plain += args[i] != "-dh" && args[i] != "--";
        }
        error = "\"" + args[0] + "\" takes " +
                (wantedPaths == 1 ? std::string("an archive")
                                  : std::string("an archive, a member and a folder")) +
                ", got " + std::to_string(plain) + " argument(s)";
        return std::nullopt;
    }
    // Past the count check exactly wantedPaths entries remain here, so the fixed indexes below
    // exist.
    const std::vector<std::string> paths(args.begin() + 1 + long(leading), args.end());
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
