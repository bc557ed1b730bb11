#pragma once

#include <string>
#include <string_view>

namespace korvane {

// A tooltip's text broken into lines of at most width characters (UTF-8 characters, not
// bytes), between words; a line break already in the text starts a new line, and a word
// longer than a line stands on a line of its own.
std::string TipLines(std::string_view text, size_t width = 60);

}  // namespace korvane
