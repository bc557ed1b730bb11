#pragma once

#include <string>
#include <vector>

namespace korvane {

// The line form of korvane's own record files (the output record, the saved queue): fields
// split by tabs, with backslash, tab, newline and carriage return written as escapes so that
// any text, a file name included, fits in one field of one line.
std::string EscapedField(const std::string& text);
// A line's fields with their escapes read back; an unknown escape gives its character.
std::vector<std::string> LineFields(const std::string& line);

}  // namespace korvane
