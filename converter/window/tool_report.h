#pragma once

// The start-up check of the Debian programs korvane runs: each missing one is named with its
// package, on standard error and in one warning box.

#include <string>

namespace korvane {

class DesktopServices;

// False when a program is missing or cannot be run (the user has been told).
bool ReportExternalTools(const std::string& toolsDir, DesktopServices& desktop);

}  // namespace korvane
