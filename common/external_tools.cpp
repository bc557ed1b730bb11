/*
 * Holds the table of external programs and turns a missing or unusable one into a message for the
 * user. ExternalTools builds the table afresh on each call, ExternalToolProblem tests one entry,
 * and the remaining functions either run that test over the table or pick the entry that belongs
 * to a failed command.
 */
#include "common/external_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace korvane {

std::vector<ExternalTool> ExternalTools(const std::string& toolsDir) {
    // An empty variable counts as unset, so the default path is used for both.
    const char* mediainfo = std::getenv("KORVANE_MEDIAINFO_CLI");
    return {
        {"mencoder", toolsDir + "/mencoder", "mencoder"},
        {"mediainfo", mediainfo && *mediainfo ? mediainfo : "/usr/bin/mediainfo", "mediainfo"},
        {"mkvextract", "/usr/bin/mkvextract", "mkvtoolnix"},
        {"mkvmerge", "/usr/bin/mkvmerge", "mkvtoolnix"},
        {"ffmpeg", "/usr/bin/ffmpeg", "ffmpeg"},
        {"ffprobe", "/usr/bin/ffprobe", "ffmpeg"},
    };
}

std::string ExternalToolProblem(const ExternalTool& tool) {
    // stat follows the tool folder's link: a link to a program that has gone is missing too.
    struct stat st {};
    if (::stat(tool.path.c_str(), &st) != 0) {
        return tool.name + " is missing: install the " + tool.package + " package";
    }
    // The file type is tested as well because a folder usually has execute permission and would
    // pass access alone.
    if (!S_ISREG(st.st_mode) || ::access(tool.path.c_str(), X_OK) != 0) {
        return tool.name + " (" + tool.path + ") cannot be run: install the " + tool.package +
               " package again";
    }
    return {};
}

std::vector<std::string> ExternalToolProblems(const std::string& toolsDir) {
    std::vector<std::string> problems;
    for (const ExternalTool& tool : ExternalTools(toolsDir)) {
        if (std::string problem = ExternalToolProblem(tool); !problem.empty()) {
            problems.push_back(std::move(problem));
        }
    }
    return problems;
}

std::vector<std::string> PrintExternalToolProblems(const std::string& toolsDir) {
    std::vector<std::string> problems = ExternalToolProblems(toolsDir);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "korvane: %s\n", problem.c_str());
    }
    return problems;
}

// Taking the folder from the program itself lets tools/mencoder match the table by path.
// tools/mkvextract matches no path and falls through to the search by name, which tests
// /usr/bin/mkvextract.
std::string ExternalToolProblemAt(const std::string& program) {
    const size_t slash = program.rfind('/');
    // A bare name counts as lying in the current folder; the table then says ./mencoder, so
    // mencoder is found by name.
    const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    const std::vector<ExternalTool> tools = ExternalTools(folder);
    for (const ExternalTool& tool : tools) {
        if (tool.path == program) {
            return ExternalToolProblem(tool);
        }
    }
    // The tool folder's mediainfo and mkvextract are korvane's adapters over Debian's programs
    // of that name: what is missing behind them is that program.
    for (const ExternalTool& tool : tools) {
        if (tool.name == name) {
            return ExternalToolProblem(tool);
        }
    }
    return {};
}

}  // namespace korvane
