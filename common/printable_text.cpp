/*
 * Rewrites a text in a single pass over its bytes, escaping control characters and copying the
 * rest.
 */
#include "common/printable_text.h"

#include <cstdio>

namespace korvane {

std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the c < 0x20
        // test.
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        // Doubled so that a backslash and an "n" in the text cannot be taken for an escaped line
        // end.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // In UTF-8 the bytes C2 9B are U+009B: the second byte equals the code point, so it is
            // printed directly and then skipped.
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            out += escape;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace korvane
