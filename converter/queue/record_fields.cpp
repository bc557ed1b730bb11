/*
 * Packs texts into tab-separated lines and unpacks them: EscapedField keeps tabs and line ends out
 * of a field, and LineFields splits a line and undoes the escapes.
 */
#include "converter/queue/record_fields.h"

namespace korvane {

std::string EscapedField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            // The escape character is doubled too, or a backslash followed by t would read back as
            // a tab.
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<std::string> LineFields(const std::string& line) {
    // Starts with one field, so an empty line gives one empty field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace korvane
