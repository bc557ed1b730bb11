#pragma once

#include <string>

namespace korvane {

// A text as a terminal or a log line may show it: control characters (C0, DEL and the C1
// range of UTF-8) and the backslash are written as escapes ("\n", "\t", "\x1b", "\u009b",
// "\\"), so a file name cannot end a line or move the cursor. Other UTF-8 passes unchanged.
std::string PrintableText(const std::string& text);

}  // namespace korvane
