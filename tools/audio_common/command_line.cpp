/*
 * Sorts the command line into option values, keyed by the name as typed, and plain arguments in
 * their given order. The constructor checks only which options appear and whether they have
 * values; number() checks the text of a value when a tool asks for it. A bad number therefore
 * surfaces later than an unknown option, but as the same UsageError.
 */
#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tool_error.h"

namespace korvane::tools {

CommandLine::CommandLine(int argc, const char* const* argv, const std::vector<OptionSpec>& known) {
    // A separate first pass, so that help wins over any mistake elsewhere on the line. It matches
    // even after "--" or where an option's value would stand.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            return;
        }
    }
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "-" alone names standard input. No option of ours holds a dot or a slash, so a
        // relative "-film.srt" or "-x/a.lpcm" is a file, never an option; other dashed words
        // are options, so that a typing mistake is refused rather than taken for a file.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' ||
            arg.find_first_of("./") != std::string::npos) {
            arguments_.push_back(arg);
            continue;
        }
        const auto spec = std::find_if(known.begin(), known.end(),
                                       [&](const OptionSpec& s) { return s.name == arg; });
        if (spec == known.end()) {
            throw UsageError("unknown option " + arg);
        }
        if (values_.count(arg) != 0) {
            throw UsageError("option " + arg + " is given twice");
        }
        if (!spec->takesValue) {
            values_[arg] = {};
        } else if (i + 1 < argc) {
            // The next word is taken whatever it looks like, so a value may start with a dash. The
            // increment keeps the loop from reading it again as an option.
            values_[arg] = argv[++i];
        } else {
            throw UsageError("option " + arg + " needs a value");
        }
    }
}

long CommandLine::number(const std::string& name, long min, long max, long fallback) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        // Returned without a range check, so a caller may pass a fallback outside [min, max] to
        // detect absence.
        return fallback;
    }
    const std::string& value = found->second;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    // Empty text has its own test because strtol would give 0 with end at the terminator. "448k"
    // fails as end stops at the "k".
    if (value.empty() || *end != '\0' || errno != 0 || parsed < min || parsed > max) {
        throw UsageError("option " + name + " takes a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + value + "\"");
    }
    return parsed;
}

std::string CommandLine::text(const std::string& name, const std::string& fallback) const {
    const auto found = values_.find(name);
    // An option that takes no value is stored with empty text, so it yields that and not the
    // fallback.
    return found == values_.end() ? fallback : found->second;
}

void RequireArguments(const CommandLine& line, size_t count, const std::string& what) {
    if (line.arguments().size() != count) {
        throw UsageError("expected " + what + ", got " + std::to_string(line.arguments().size()) +
                         " plain argument" + (line.arguments().size() == 1 ? "" : "s"));
    }
}

}  // namespace korvane::tools
