/*
 * Holds stateless text routines: case folding, trimming, number reading, field splitting, size
 * formatting and UTF-8 work. The two number readers differ in strictness: NumberText accepts a
 * text only if all of it is a number, while NumberOf takes what it finds at the start and gives 0
 * otherwise. Characters pass through unsigned char before the cctype calls, which are undefined
 * for negative values other than EOF.
 */
#include "text_helpers.h"

#include <cstdint>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvane {

namespace {

size_t FindNoCase(const std::string& haystack, const std::string& needle, size_t from) {
    auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    // An iterator beyond the end would be undefined. A start equal to the size is allowed and
    // finds nothing.
    if (from > haystack.size()) {
        return std::string::npos;
    }
    auto it = std::search(haystack.begin() + static_cast<long>(from), haystack.end(),
                          needle.begin(), needle.end(), equal);
    return it == haystack.end() ? std::string::npos : static_cast<size_t>(it - haystack.begin());
}

}  // namespace

std::string ToLower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ToUpper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string TrimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // The second search cannot fail, because a character other than a space has already been
    // found.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::optional<double> NumberText(std::string_view text) {
    const std::string trimmed = TrimSpaces(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12kb" leaves end short of the text's
    // end and is refused. The finite test also turns away "inf", "nan" and overflowing values such
    // as "1e999".
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    // The size test comes first because the unsigned subtraction would wrap for a tail longer than
    // the text.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           ToLower(std::string(text.substr(text.size() - tail.size()))) ==
               ToLower(std::string(tail));
}

std::string GetDelimitedField(int FieldNum, const std::string& DelimitedString,
                              const std::string& Delimiter) {
    if (DelimitedString.empty() || Delimiter.empty() || FieldNum == 0) {
        return {};
    }
    // Positions are kept 1-based with 0 meaning "not found", as the rule is stated.
    size_t pos = 1;
    int count = 1;
    // Each pass moves pos past one delimiter. For field 2 of "a,b,c", the comma at index 1 gives
    // pos 2 and then 3, so the rest starts at index 2 as "b,c" and is cut to "b". A negative
    // FieldNum never enters the loop and yields field 1.
    while (count < FieldNum && pos != 0) {
        const size_t found = FindNoCase(DelimitedString, Delimiter, pos - 1);
        pos = found == std::string::npos ? 0 : found + 1;
        if (pos != 0) {
            ++count;
            ++pos;
        }
    }
    // When the delimiters ran out, pos is 0 and the whole text is used, so the cut below returns
    // field 1.
    const std::string rest = pos == 0 ? DelimitedString : DelimitedString.substr(pos - 1);
    const size_t end = FindNoCase(rest, Delimiter, 0);
    return end == std::string::npos ? rest : rest.substr(0, end);
}

double NumberOf(double value) {
    return std::floor(value);
}

double NumberOf(std::string_view text) {
    size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    const std::string rest(text.substr(i));
    char* end = nullptr;
    const double value = std::strtod(rest.c_str(), &end);
    // No digits, or a value that is not finite, counts as 0. Otherwise trailing text is ignored
    // and the floor is taken: "12.9 fps" gives 12 and "-1.5" gives -2.
    if (end == rest.c_str() || !std::isfinite(value)) {
        return 0;
    }
    return std::floor(value);
}

std::string FormatSize(double bytes) {
    double value = 0;
    const char* unit = "KB";
    if (bytes >= 1073741824.0) {
        value = bytes / 1073741824.0;
        unit = "GB";
    } else if (bytes >= 1048576.0) {
        value = bytes / 1048576.0;
        unit = "MB";
    } else if (bytes >= 1024.0) {
        value = bytes / 1024.0;
    } else {
        return "0KB";
    }
    // Two decimals, a half going to the even neighbour; then the shortest text.
    const double hundredths = std::nearbyint(value * 100.0);
    // The digits are printed from integers, so no locale's decimal sign can get in. 1536 bytes are
    // 1.5 KB, whole is 150, and the second branch prints "1.5KB". The unit is chosen before
    // rounding, so 1048575 bytes print as "1024KB".
    const long long whole = static_cast<long long>(hundredths);
    char text[64];
    if (whole % 100 == 0) {
        std::snprintf(text, sizeof text, "%lld%s", whole / 100, unit);
    } else if (whole % 10 == 0) {
        std::snprintf(text, sizeof text, "%lld.%lld%s", whole / 100, (whole % 100) / 10, unit);
    } else {
        std::snprintf(text, sizeof text, "%lld.%02lld%s", whole / 100, whole % 100, unit);
    }
    return text;
}

// The lead byte carries the length and the top bits, and each following byte six more. U+20AC
// takes the three-byte branch: 0x2, 0x02 and 0x2C become E2 82 AC. The code is not checked, so
// surrogates are encoded like other values.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t code = 0;
        // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF,
        // so these fall to the final else together with stray continuation bytes.
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop reads its
        // following bytes.
        if (i + length > bytes.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto follow = static_cast<unsigned char>(bytes[i + k]);
            if ((follow & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (follow & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8 (RFC 3629).
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and
            // ED A0 80 decodes to the surrogate D800.
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace korvane
