#pragma once

// Text in a named encoding to UTF-8 through iconv(3), without a byte-order mark in the result.

#include <cstdint>
#include <string>

#include "code_page_names.h"

namespace korvane::tools {

// The byte order of UTF-16 text: from its mark, else from the zero bytes of the first 4 KiB
// (the high bytes of Latin text are zero, and they come first in big-endian). Returns
// "UTF-16LE" or "UTF-16BE"; sets markBytes to 2 when the text starts with a mark.
std::string DetectUtf16(const std::string& bytes, size_t& markBytes);

struct Utf8Result {
    std::string text;
    uint64_t replaced = 0;  // input sequences that were not valid and became U+FFFD
};

// Converts all of bytes. Throws ToolError when iconv does not know the encoding.
Utf8Result ConvertToUtf8(const std::string& bytes, const SourceEncoding& encoding);

}  // namespace korvane::tools
