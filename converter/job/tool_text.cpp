/*
 * Reads numbers, lines and times out of text and turns milliseconds back into a time. Number
 * readings share one scanner that measures how much text is a decimal number, so what counts as a
 * number is decided in one place before strtod sees it. Unusable input gives 0 rather than an
 * error, so a caller cannot tell it from a real zero. The functions keep no state and can be
 * called in any order.
 */
#include "converter/job/tool_text.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/text_helpers.h"

namespace korvane {

namespace {

// The text's length taken by the number it starts with (after leading spaces), 0 for none.
size_t NumberLength(std::string_view text, size_t start) {
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    // The cast is needed because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "-" and "." give
    // 0.
    if (digits == 0) {
        return 0;
    }
    // An exponent counts only when digits follow it, so "5e" stays the number 5.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead and i follows only once a digit is found: "2e+3x" measures 4, "2e+x" just
        // 1.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            i = j;
        }
    }
    return i - start;
}

size_t SkipSpaces(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

}  // namespace

double ValueOf(std::string_view text) {
    const size_t start = SkipSpaces(text);
    const size_t length = NumberLength(text, start);
    if (length == 0) {
        return 0;
    }
    // The copy ends the text for strtod and keeps it to the measured part, so "0x10" reads as 0,
    // not 16.
    const std::string number(text.substr(start, length));
    const double value = std::strtod(number.c_str(), nullptr);
    // An overflow such as "1e999" comes back infinite and becomes 0.
    return std::isfinite(value) ? value : 0;
}

bool IsNumber(std::string_view text) {
    const std::string trimmed = TrimSpaces(text);
    // Empty text needs its own test, since its measured length 0 would equal its size.
    return !trimmed.empty() && NumberLength(trimmed, 0) == trimmed.size();
}

double WholePartOf(std::string_view text) {
    // Floor goes down for negatives too: "-2.5" gives -3, where RoundDown gives -2.
    return std::floor(ValueOf(text));
}

int16_t ToInt16(double value) {
    // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= std::numeric_limits<int16_t>::min()) {
        return std::numeric_limits<int16_t>::min();
    }
    if (value >= std::numeric_limits<int16_t>::max()) {
        return std::numeric_limits<int16_t>::max();
    }
    return static_cast<int16_t>(value);
}

int32_t ToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // CR LF is taken as one end, so "a\r\nb" gives two lines, not three.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    // Runs even when nothing is left, so empty text yields one empty line.
    lines.push_back(std::move(line));
    return lines;
}

int16_t MinOf(int16_t a, int16_t b) {
    return a < b ? a : b;
}

int16_t MaxOf(int16_t a, int16_t b) {
    return a > b ? a : b;
}

double RoundDown(double value) {
    return std::trunc(value);
}

double TimecodeSeconds(const std::string& timecode) {
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(timecode.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3) {
        return 0;
    }
    // The double factors keep large hour counts from overflowing int.
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::string FormatTimecode(int32_t milliseconds) {
    if (milliseconds <= 0) {
        return "00:00:00.000";
    }
    // 3723500 gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 500 left over:
    // "01:02:03.500".
    const int32_t hours = milliseconds / 3600000;
    const int32_t minutes = milliseconds / 60000 % 60;
    const int32_t seconds = milliseconds / 1000 % 60;
    const int32_t millis = milliseconds % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(hours % 100),
                  static_cast<int>(minutes), static_cast<int>(seconds), static_cast<int>(millis));
    return text;
}

}  // namespace korvane
