#pragma once

// Reading the text fields of mux description lines: shared by the description parser and the
// text-track styles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsmuxer {

// text without the white space at either end.
std::string Trim(std::string_view text);

// A whole number filling all of text ("-12", "ff" in base 16); nullopt when empty, malformed or
// out of the range of int64_t.
std::optional<int64_t> ParseInteger(std::string_view text, int base = 10);

}  // namespace tsmuxer
