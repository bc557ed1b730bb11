/*
 * Runs the output check over the paths of a command line and turns the reports into text and an
 * exit code. Each path is judged on its own, so a bad one does not stop those after it. Results go
 * to out, while err gets only the usage text.
 */
#include "converter/check/check_command.h"

#include <sys/stat.h>

#include "common/printable_text.h"
#include "converter/check/output_check.h"

namespace korvane {

int RunCheckCommand(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
    if (paths.empty()) {
        err << "usage: korvane --check FILE_OR_TREE...\n"
               "Reads each TS file or part, XviD AVI or AVCHD tree (the folder holding BDMV,\n"
               "or AVCHD for a USB tree) as the PS3 would and prints \"plays\" or every\n"
               "breach of what it plays.\n";
        return 2;
    }
    int code = 0;
    for (const std::string& path : paths) {
        // A FIFO or a device would hold the check forever (or read what is no file): refused.
        struct stat st {};
        // A failed stat passes this test on purpose of the condition's first part, so CheckOutput
        // gets the path and reports it as missing.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            out << PrintableText(path) << ": not checked: not a regular file or a folder\n";
            code = 1;
            continue;
        }
        const CheckReport report = CheckOutput(path);
        if (report.plays()) {
            out << PrintableText(path) << ": plays\n";
            continue;
        }
        // Warnings count as well: a report with nothing refused still makes the code 1.
        code = 1;
        for (const Breach& breach : report.breaches) {
            out << PrintableText(path) << ": " << (breach.refused ? "" : "warning: ")
                << PrintableText(breach.reason) << "\n";
        }
    }
    return code;
}

}  // namespace korvane
