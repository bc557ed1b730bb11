#pragma once

// The Debian programs korvane runs but does not build, where it runs them from and the package
// that brings each: checked at start-up, and named when a job fails for want of one.

#include <string>
#include <vector>

namespace korvane {

struct ExternalTool {
    std::string name;     // "mencoder"
    std::string path;     // where korvane starts it
    std::string package;  // the Debian package that installs it
};

// mencoder through the tool folder's link; mediainfo, mkvextract, mkvmerge and ffmpeg (the
// decoder of HDR films) from /usr/bin
// (mediainfo from KORVANE_MEDIAINFO_CLI when that is set, as the mediainfo tool does).
std::vector<ExternalTool> ExternalTools(const std::string& toolsDir);

// "" when the program is there and may be run; else what is wrong and what to install, e.g.
// "mencoder is missing: install the mencoder package".
std::string ExternalToolProblem(const ExternalTool& tool);

// The problem of every external tool that has one, in the order of ExternalTools.
std::vector<std::string> ExternalToolProblems(const std::string& toolsDir);

// Writes each problem to standard error as "korvane: <problem>"; returns the problems.
std::vector<std::string> PrintExternalToolProblems(const std::string& toolsDir);

// For a failed command: the problem of the external tool at `program` (a path in the tool
// folder or in /usr/bin), or of the Debian program behind a tool folder's adapter of the same
// name ("tools/mkvextract" runs /usr/bin/mkvextract); "" when `program` is none of them or the
// program is fine.
std::string ExternalToolProblemAt(const std::string& program);

}  // namespace korvane
