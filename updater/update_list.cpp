/*
 * Turns the text of an update list into entries and tells which of them differ from the stored
 * list. NormaliseUpdateList comes first, since HasListMarkers expects nothing after the end marker
 * and SplitCrLf cuts at CR LF alone. EntryOf then reads each line, and shouldupdatefile looks its
 * fields up in the stored text. The functions share no state.
 */
#include "updater/update_list.h"

#include "common/text_helpers.h"

namespace korvane {

namespace {

// Replaces every occurrence, scanning left to right without overlaps.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    // An empty "from" would be found at the same place forever, so callers must pass at least one
    // character. Inserted text is not scanned again, which is why one call only halves a run of
    // line ends.
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, pos)) {
        result.append(text, pos, found - pos);
        result.append(to);
        pos = found + from.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}

bool IsEntryLine(const std::string& line) {
    return !line.empty() && line[0] != '#' && line[0] != '!';
}

}  // namespace

std::string NormaliseUpdateList(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    // CR LF shrinks to one character first; otherwise the next two steps would turn each pair into
    // two line ends.
    std::string result = ReplaceAll(text, "\r\n", "\r");
    result = ReplaceAll(result, "\n", "\r");
    result = ReplaceAll(result, "\r", "\r\n");
    // Two rounds of halving: up to four line ends in a row end up as one.
    result = ReplaceAll(result, "\r\n\r\n", "\r\n");
    // Five line ends go to three, then two, leaving an empty line that EntryOf skips.
    result = ReplaceAll(result, "\r\n\r\n", "\r\n");
    if (EndsWith(result, "\r\n")) {
        result.resize(result.size() - 2);
    }
    return result;
}

bool HasListMarkers(const std::string& text) {
    return text.compare(0, kListBegin.size(), kListBegin) == 0 && EndsWith(text, kListEnd);
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t found = text.find("\r\n"); found != std::string::npos;
         found = text.find("\r\n", pos)) {
        lines.push_back(text.substr(pos, found - pos));
        pos = found + 2;
    }
    // Runs even when nothing is left, so a text ending in CR LF yields a final empty line.
    lines.push_back(text.substr(pos));
    return lines;
}

std::optional<UpdateEntry> EntryOf(const std::string& line) {
    if (!IsEntryLine(line)) {
        return std::nullopt;
    }
    UpdateEntry entry{GetDelimitedField(1, line, "|"), GetDelimitedField(2, line, "|"),
                      GetDelimitedField(3, line, "|"), GetDelimitedField(4, line, "|")};
    if (entry.linetype != "file" && entry.linetype != "dir" && entry.linetype != "ver") {
        return std::nullopt;
    }
    return entry;
}

bool shouldupdatefile(const std::string& filelist, const UpdateEntry& entry) {
    for (const std::string& line : SplitCrLf(filelist)) {
        // Both sides take missing fields from field 1, so "dir|tools" matches its stored copy with
        // "dir" as size and digest.
        if (IsEntryLine(line) && GetDelimitedField(1, line, "|") == entry.linetype &&
            GetDelimitedField(2, line, "|") == entry.filename &&
            GetDelimitedField(3, line, "|") == entry.filesize &&
            GetDelimitedField(4, line, "|") == entry.filemd5) {
            return false;
        }
    }
    return true;
}

}  // namespace korvane
