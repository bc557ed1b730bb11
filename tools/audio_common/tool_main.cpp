/*
 * Runs a tool's body inside one set of exception handlers, so that each failure becomes a message
 * on standard error and an exit code.
 */
#include "tool_main.h"

#include <cstdio>
#include <exception>
#include <new>

#include "tool_error.h"

namespace korvane::tools {

int RunTool(int argc, const char* const* argv, const ToolInfo& info,
            const std::function<int(const CommandLine&)>& body) {
    try {
        // Parsed inside the try block so that a UsageError from the constructor is reported like
        // one from body.
        const CommandLine line(argc, argv, info.options);
        if (line.wantsHelp()) {
            std::fputs(info.help, stdout);
            return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
        }
        return body(line);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for the command line.\n", info.name,
                     error.what(), info.name);
    } catch (const ToolError& error) {
        std::fprintf(stderr, "%s: %s\n", info.name, error.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", info.name);
    } catch (const std::exception& error) {
        // A fault of ours that a check missed: still a clear failure, never an abort.
        std::fprintf(stderr, "%s: internal error: %s\n", info.name, error.what());
    }
    return kExitFailed;
}

}  // namespace korvane::tools
