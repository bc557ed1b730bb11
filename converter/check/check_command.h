#pragma once

// "korvane --check PATH...": the output check from a terminal.

#include <ostream>
#include <string>
#include <vector>

namespace korvane {

// Checks each path, printing "PATH: plays" or one line per breach ("PATH: REASON", a warning
// marked as such). 0 when every path plays, 1 when any has a breach, 2 without paths.
int RunCheckCommand(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

}  // namespace korvane
