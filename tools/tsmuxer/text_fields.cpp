/*
 * Strips white space and parses integers without exceptions, leaving the error message to the
 * caller.
 */
#include "text_fields.h"

#include <cctype>
#include <charconv>

namespace tsmuxer {

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    // isspace is undefined for negative values, which UTF-8 bytes give where char is signed.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<int64_t> ParseInteger(std::string_view text, int base) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first non-digit, so the ptr test refuses "60px".
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tsmuxer
