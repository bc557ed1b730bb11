/*
 * Scans a media report line by line, keeping one flag for whether the current line belongs to a
 * menu section. There, keys that read as times become milliseconds, pass through an ordered set
 * and are printed back as text.
 */
#include "converter/driver/source_chapters.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>

#include "common/text_helpers.h"

namespace korvane {

namespace {

// Milliseconds of "H..H:MM:SS.mmm", or -1 when the text is not such a time.
int64_t TimeOf(const std::string& text) {
    const size_t colon = text.find(':');
    // Nine characters must follow the first colon, "MM:SS.mmm". The size is tested before the
    // indexing, which keeps the fixed offsets here and below inside the text.
    if (colon == 0 || colon == std::string::npos || text.size() != colon + 10 ||
        text[colon + 3] != ':' || text[colon + 6] != '.') {
        return -1;
    }
    int64_t hours = 0;
    for (size_t i = 0; i < colon; ++i) {
        // Tested before each further digit, so hours stays at or below 999999 and the milliseconds
        // cannot overflow.
        if (text[i] < '0' || text[i] > '9' || hours > 99999) {
            return -1;
        }
        hours = hours * 10 + (text[i] - '0');
    }
    const auto digits = [&](size_t at, size_t count, int64_t& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int64_t minutes, seconds, millis;
    if (!digits(colon + 1, 2, minutes) || !digits(colon + 4, 2, seconds) ||
        !digits(colon + 7, 3, millis) || minutes > 59 || seconds > 59) {
        return -1;
    }
    // "01:05:00.250" gives ((1 * 60 + 5) * 60 + 0) * 1000 + 250 = 3900250.
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
}

std::string TimeText(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

std::string ChaptersFromReport(const std::string& report) {
    std::set<int64_t> starts;
    std::istringstream lines(report);
    std::string line;
    bool menu = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The spaces matter: a bare ":" would cut the key "00:05:00.000" after its hours.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            // A section title, or the blank line between sections.
            menu = TrimSpaces(line) == "Menu";
            continue;
        }
        const std::string key = TrimSpaces(line.substr(0, colon));
        // Also recognises a menu whose title is not exactly "Menu", such as a numbered one.
        if (key == "Kind of stream") {
            menu = TrimSpaces(line.substr(colon + 3)) == "Menu";
        } else if (menu) {
            // Other keys in a menu section give -1 and are skipped; a start at 0 is kept.
            if (const int64_t start = TimeOf(key); start >= 0) {
                starts.insert(start);
            }
        }
    }
    std::string chapters;
    for (const int64_t start : starts) {
        chapters += TimeText(start) + ";";
    }
    return chapters;
}

}  // namespace korvane
