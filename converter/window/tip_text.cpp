/*
 * Wraps text at spaces to a width counted in characters. Existing line breaks stay, runs of spaces
 * shrink to one, and a word wider than the limit stands uncut.
 */
#include "converter/window/tip_text.h"

#include <vector>

namespace korvane {

namespace {

size_t Characters(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes (binary 10xxxxxx) are not counted: "é" is two bytes but one
        // character.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

}  // namespace

std::string TipLines(std::string_view text, size_t width) {
    std::string result;
    size_t start = 0;
    // "<=" lets a text ending in a line break run one last, empty paragraph.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        size_t at = 0;
        while (at < paragraph.size()) {
            const size_t space = std::min(paragraph.find(' ', at), paragraph.size());
            const std::string_view word = paragraph.substr(at, space - at);
            at = space + 1;
            if (word.empty()) {
                continue;
            }
            // Width 7, "ab cd efg": 5 + 1 + 3 = 9, so "efg" starts a new line.
            if (!line.empty() && Characters(line) + 1 + Characters(word) > width) {
                result += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + std::string(word);
        }
        result += line;
        if (end == text.size()) {
            break;
        }
        result += "\n";
        start = end + 1;
    }
    return result;
}

}  // namespace korvane
