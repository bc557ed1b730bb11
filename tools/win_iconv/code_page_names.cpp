#include "code_page_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvane::tools {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The number of a Windows code page written as "CPnnn", "WINDOWS-nnn" or "MS-nnn"; -1 otherwise.
int CodePageNumber(const std::string& upper) {
    for (const std::string prefix : {"CP", "WINDOWS-", "MS-"}) {
        if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
            std::all_of(upper.begin() + long(prefix.size()), upper.end(),
                        [](unsigned char c) { return std::isdigit(c); })) {
            // A number too large for any code page is no code page: iconv is asked for the
            // name as given and refuses it with a clear message.
            int number = -1;
            const char* first = upper.data() + prefix.size();
            const char* last = upper.data() + upper.size();
            const auto [end, error] = std::from_chars(first, last, number);
            return error == std::errc() && end == last ? number : -1;
        }
    }
    return -1;
}

}  // namespace

bool IsUtf8Name(const std::string& name) {
    const std::string upper = Upper(name);
    return upper == "UTF-8" || upper == "UTF8" || upper == "CP65001";
}

SourceEncoding ResolveCodePage(const std::string& name) {
    const std::string upper = Upper(name);
    if (IsUtf8Name(upper)) {
        return {SourceKind::kUtf8, "UTF-8"};
    }
    if (upper == "CP1200" || upper == "UTF-16" || upper == "UTF16" || upper == "UNICODE") {
        return {SourceKind::kUtf16, "UTF-16LE"};
    }
    switch (CodePageNumber(upper)) {
        case 1201:  // Windows' name for UTF-16 big-endian
            return {SourceKind::kIconv, "UTF-16BE"};
        case 932:  // Shift JIS with the Microsoft extensions
        case 936:  // GBK
        case 949:  // Unified Hangul Code
        case 950:  // Big5 with the Microsoft extensions
        case 874:  // Thai, TIS-620 with the Windows additions
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
            // glibc's iconv knows these under the Windows numbers themselves.
            return {SourceKind::kIconv, "CP" + std::to_string(CodePageNumber(upper))};
        default:
            return {SourceKind::kIconv, name};
    }
}

}  // namespace korvane::tools
