/*
 * Joins every problem found into a single message, so several missing programs still raise only
 * one box.
 */
#include "converter/window/tool_report.h"

#include "common/external_tools.h"
#include "converter/window/desktop_services.h"

namespace korvane {

bool ReportExternalTools(const std::string& toolsDir, DesktopServices& desktop) {
    const std::vector<std::string> problems = PrintExternalToolProblems(toolsDir);
    if (problems.empty()) {
        return true;
    }
    std::string text = "korvane needs programs that are not installed:\n";
    for (const std::string& problem : problems) {
        // The leading newline also leaves a blank line under the heading before the first problem.
        text += "\n" + problem;
    }
    text += "\n\nJobs that need them fail until then.";
    desktop.MsgBox(text, DesktopServices::kWarning);
    return false;
}

}  // namespace korvane
