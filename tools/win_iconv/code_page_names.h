#pragma once

// Windows code-page names, as the converter passes them, turned into what iconv(3) knows.

#include <string>

namespace korvane::tools {

enum class SourceKind {
    kIconv,  // a fixed character set: iconvName
    kUtf8,   // UTF-8; a byte-order mark is dropped
    kUtf16,  // CP1200: UTF-16 whose byte order comes from its mark, or from where the zero
             // bytes sit when it has none
};

struct SourceEncoding {
    SourceKind kind = SourceKind::kIconv;
    std::string iconvName;
};

// "CP1250", "cp936", "windows-1253", "CP1200", "UTF8" and any other name iconv knows.
// Windows numbers that iconv spells differently get its spelling. Does not check that iconv
// can open the result.
SourceEncoding ResolveCodePage(const std::string& name);

// True for the target names that mean UTF-8.
bool IsUtf8Name(const std::string& name);

}  // namespace korvane::tools
