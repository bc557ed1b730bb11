// mediainfo for korvane's tool folder: runs Debian's mediainfo with the arguments it is given and
// prints its text report in the layout and with the names the converter parses (see
// legacy_report.h). Options other than the full report ("-f", "--Full") change what mediainfo
// prints, so their output passes through untouched; "--help" is mediainfo's own.
//
// Exit status: mediainfo's; 1 for a missing input file, no arguments or an empty report (a file
// mediainfo could not read, for which it says nothing and exits 0); 127 when mediainfo
// itself cannot be run. When mediainfo fails, what it printed goes to standard error, so that a
// caller that reads standard output never takes an error message for a report.

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/captured_run.h"
#include "common/text_helpers.h"
#include "file_arguments.h"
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

    // mediainfo decodes names through the locale: in the C locale it cannot read even a
    // UTF-8 name. Names that are not UTF-8 go by /proc (see file_arguments.h).
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        ::setenv("LC_ALL", "C.UTF-8", 1);
    }

    bool report = true;
    std::vector<std::string> files;
    std::vector<bool> isFile;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // A relative "-film.mkv" that exists is the file, not an option; "--" ends the options.
        struct stat info;
        const bool file = optionsEnded || !IsOption(arg) ||
                          (!AsksForReport(arg) && arg != "--" && ::lstat(arg.c_str(), &info) == 0);
        isFile.push_back(file && !(!optionsEnded && arg == "--"));
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (file) {
            files.push_back(arg);
        } else {
            report = report && AsksForReport(arg);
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
    std::vector<FileArgument> passed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!isFile[i]) {
            if (args[i] != "--") {
                command.push_back(args[i]);
            }
            continue;
        }
        std::string error;
        passed.push_back(PassFile(args[i], error));
        if (!error.empty()) {
            std::cerr << "mediainfo: " << error << "\n";
            return 1;
        }
        command.push_back(passed.back().passed);
    }
    const CapturedRun run = RunCapturingOutput(command);
    if (!run.started) {
        std::cerr << "mediainfo: cannot start " << program << "\n";
        return 127;
    }
    if (run.status != 0) {
        std::cerr << run.out;
        return run.status;
    }
    const std::string out = RestoreFileNames(run.out, passed);
    if (report && out.find_first_not_of(" \r\n") == std::string::npos) {
        // mediainfo says nothing, and exits 0, for a file it could not open or read.
        std::cerr << "mediainfo: no report for " << files.front()
                  << ": mediainfo could not read it\n";
        return 1;
    }
    std::cout << (report ? RenderLegacyReport(out) : out) << std::flush;
    return std::cout ? 0 : 1;
}
