// mediainfo for korvane's tool folder: runs Debian's mediainfo with the arguments it is given and
// prints its text report in the layout and with the names the converter parses (see
// legacy_report.h). Options other than the full report ("-f", "--Full") change what mediainfo
// prints, so their output passes through untouched; "--help" is mediainfo's own.
//
// Exit status: mediainfo's; 1 for a missing input file or no arguments; 127 when mediainfo
// itself cannot be run. When mediainfo fails, what it printed goes to standard error, so that a
// caller that reads standard output never takes an error message for a report.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/captured_run.h"
#include "common/text_helpers.h"
#include "legacy_report.h"

namespace {

using namespace korvane::mediainfo;
using korvane::CapturedRun;
using korvane::RunCapturingOutput;

// KORVANE_MEDIAINFO_CLI names another mediainfo, for packagers and for the tests.
std::string MediaInfoProgram() {
    const char* chosen = std::getenv("KORVANE_MEDIAINFO_CLI");
    return chosen && *chosen ? chosen : "/usr/bin/mediainfo";
}

void PrintUsage(std::ostream& out) {
    out << "usage: mediainfo [-f] FILE...\n"
           "Runs Debian's mediainfo ("
        << MediaInfoProgram()
        << ") and prints its report with\n"
           "names in 32 columns followed by \" : \", legacy field names, ISO 639-2 bibliographic\n"
           "language codes and Matroska codec ids as stored. Other mediainfo options are passed\n"
           "on and their output printed unchanged; \"mediainfo --help\" is mediainfo's help.\n";
}

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

bool AsksForReport(const std::string& option) {
    const std::string lower = korvane::ToLower(option);
    return lower == "-f" || lower == "--full";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return 1;
    }
    const std::string program = MediaInfoProgram();
    if (::access(program.c_str(), X_OK) != 0) {
        std::cerr << "mediainfo: cannot run " << program << ": " << std::strerror(errno)
                  << " (it comes with the Debian package mediainfo)\n";
        return 127;
    }

    bool report = true;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (IsOption(arg)) {
            report = report && AsksForReport(arg);
        } else {
            files.push_back(arg);
        }
    }
    if (report) {
        if (files.empty()) {
            std::cerr << "mediainfo: no file given\n";
            PrintUsage(std::cerr);
            return 1;
        }
        // mediainfo itself prints an empty report and exits 0 for a file it cannot find.
        for (const std::string& file : files) {
            struct stat info;
            if (file.find("://") == std::string::npos && ::stat(file.c_str(), &info) != 0) {
                std::cerr << "mediainfo: cannot open " << file << ": " << std::strerror(errno)
                          << "\n";
                return 1;
            }
        }
    }

    std::vector<std::string> command = {program};
    if (report) {
        command.push_back(LegacyNamesArgument());
    }
    command.insert(command.end(), args.begin(), args.end());
    const CapturedRun run = RunCapturingOutput(command);
    if (!run.started) {
        std::cerr << "mediainfo: cannot start " << program << "\n";
        return 127;
    }
    if (run.status != 0) {
        std::cerr << run.out;
        return run.status;
    }
    std::cout << (report ? RenderLegacyReport(run.out) : run.out) << std::flush;
    return std::cout ? 0 : 1;
}
