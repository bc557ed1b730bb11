#pragma once

// The command lines of the own tools: options such as "-b 448" in any order, mixed with plain
// arguments ("-" for standard input, file paths). Callers pass the options they know; anything
// else is a usage error, so that a typing mistake never passes unnoticed. A dashed argument that
// holds a "." or "/" is a file name (no option has either), and "--" ends the options.

#include <map>
#include <string>
#include <vector>

namespace korvane::tools {

struct OptionSpec {
    std::string name;  // with its dash, as typed: "-raw_ch"
    bool takesValue = true;
};

class CommandLine {
  public:
    // Throws UsageError for an unknown option, a missing value or an option given twice.
    // True in wantsHelp() when "--help" or "-h" appears anywhere; nothing else is checked then.
    CommandLine(int argc, const char* const* argv, const std::vector<OptionSpec>& known);

    bool wantsHelp() const { return help_; }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // The value of an option as a whole number within [min, max]; fallback when it is absent.
    // Throws UsageError naming the option when the text is not such a number.
    long number(const std::string& name, long min, long max, long fallback) const;
    // The value as typed; fallback when absent.
    std::string text(const std::string& name, const std::string& fallback = {}) const;

  private:
    bool help_ = false;
    std::map<std::string, std::string> values_;
    std::vector<std::string> arguments_;
};

// Throws UsageError unless exactly `count` plain arguments were given; `what` names them.
void RequireArguments(const CommandLine& line, size_t count, const std::string& what);

}  // namespace korvane::tools
