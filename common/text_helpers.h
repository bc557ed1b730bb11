#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Field n (from 1) of a delimited text. The delimiter is matched without regard to case; a field
// beyond the last delimiter yields field 1; n 0, an empty text or an empty delimiter yield "".
std::string GetDelimitedField(int FieldNum, const std::string& DelimitedString,
                              const std::string& Delimiter);
// A number rounded down towards minus infinity.
double NumberOf(double value);
// The number at the start of a text (leading blanks skipped, 0 when there is none), rounded down.
double NumberOf(std::string_view text);
// "1.5GB", "512KB", "0KB": two decimals at most, halves to even, "." whatever the locale.
std::string FormatSize(double bytes);
// ASCII lower-case copy; tool output is compared this way.
std::string ToLower(std::string text);
// ASCII upper-case copy.
std::string ToUpper(std::string text);
// The text without the spaces at its ends (spaces only; tabs and line ends stay).
std::string TrimSpaces(std::string_view text);
// The number the whole text (spaces around allowed) reads as; nothing when it is not one.
std::optional<double> NumberText(std::string_view text);
// How a text ends; the second compares without regard to ASCII case.
bool EndsWith(std::string_view text, std::string_view tail);
bool EndsWithNoCase(std::string_view text, std::string_view tail);
// True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// past U+10FFFF). File names on Linux are bytes; tools that turn names into text need this.
bool IsUtf8(std::string_view bytes);
// Appends one code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, unsigned code);

}  // namespace korvane
