/*
 * Pure string functions that derive the listed name from the stored one, the output file name from
 * the listed one, and the test that orders the listing.
 */
#include "member_name.h"

#include <algorithm>

namespace korvane::unrar {

std::string ListedName(std::string_view stored) {
    std::string name(stored);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, so UTF-8 bytes from 0x80 up are not taken for control characters.
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

std::string ExtractedFileName(std::string_view listed) {
    std::string_view last;
    size_t start = 0;
    while (start <= listed.size()) {
        size_t end = listed.find('/', start);
        if (end == std::string_view::npos) {
            end = listed.size();
        }
        const std::string_view element = listed.substr(start, end - start);
        if (element == "..") {
            return {};
        }
        // Empty elements are skipped, so "dir/film.mkv/" still gives "film.mkv".
        if (!element.empty()) {
            last = element;
        }
        start = end + 1;
    }
    if (last == ".") {
        return {};
    }
    return std::string(last);
}

bool HasInnerMkvMark(std::string_view listed) {
    // ASCII only, whatever the locale: the mark itself is ASCII.
    std::string lower(listed);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const size_t mark = lower.find(".mkv");
    // Only the first mark counts: "a.mkv" has it at 1, and 1 + 4 is the length, so false;
    // "a.mkv.mkv" has length 9, so true.
    return mark != std::string::npos && mark + 4 != lower.size();
}

}  // namespace korvane::unrar
