#pragma once

// Failures of the own tools of the tool kit, and the exit codes that report them.

#include <stdexcept>
#include <string>

namespace korvane::tools {

// One meaning per exit code, so that a caller can map them in one expression.
inline constexpr int kExitDone = 0;
inline constexpr int kExitWarnings = 1;  // finished, but the output is not a faithful copy
inline constexpr int kExitFailed = 2;    // bad command line, unreadable input, failed write

// A failure that ends the tool; what() is the whole message for standard error.
class ToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A command line the tool cannot follow; the caller adds a pointer to --help.
class UsageError : public ToolError {
  public:
    using ToolError::ToolError;
};

// The text of an errno value, as strerror gives it.
std::string SystemMessage(int error);

}  // namespace korvane::tools
