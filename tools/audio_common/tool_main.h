#pragma once

// The frame of every own tool's main(): --help, and one clear line on standard error for each
// failure, with the exit codes of tool_error.h.

#include <functional>

#include "command_line.h"

namespace korvane::tools {

struct ToolInfo {
    const char* name;  // as the converter calls it: "aften"
    const char* help;  // the whole --help text
    std::vector<OptionSpec> options;
};

// Parses the command line, prints the help text when asked, and runs body. Returns the exit
// code: body's result, or kExitFailed after printing "name: message" for a ToolError (and a
// pointer to --help for a UsageError).
int RunTool(int argc, const char* const* argv, const ToolInfo& info,
            const std::function<int(const CommandLine&)>& body);

}  // namespace korvane::tools
