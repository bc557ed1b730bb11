#pragma once

#include <string>
#include <vector>

namespace korvane {

struct CapturedRun {
    bool started = false;
    int status = 0;   // exit status, or 128 + signal number
    std::string out;  // everything the program wrote to its standard output
};

// Runs argv[0] (a path, no shell) with standard input from /dev/null and standard error shared
// with ours, and collects its standard output until it ends.
CapturedRun RunCapturingOutput(const std::vector<std::string>& argv);

}  // namespace korvane
