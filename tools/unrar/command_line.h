#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::unrar {

// What the tool is asked to do:
//   unrar lt [-dh] ARCHIVE                    list the files in the archive
//   unrar e [-dh] ARCHIVE MEMBER DESTFOLDER   extract one file, without its path
//   unrar --help
// "-dh" (open files that others write to) is accepted and changes nothing: files are opened
// for reading only and never locked. The paths are always the last arguments, so a name that
// begins with "-" is never read as a switch; "--" before them is accepted too.
struct CommandLine {
    enum class Action { kHelp, kList, kExtract };
    Action action = Action::kHelp;
    std::string archive;
    std::string member;
    std::string folder;
};

// Reads the arguments that follow the program name. Empty, with `error` set, when they are
// wrong.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

}  // namespace korvane::unrar
