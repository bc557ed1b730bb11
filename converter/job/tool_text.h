#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Numbers and lines read from the texts the tools print, shared by every stage.

namespace korvane {

int16_t MinOf(int16_t a, int16_t b);
int16_t MaxOf(int16_t a, int16_t b);
// The value with its fractional part dropped.
double RoundDown(double value);
// "hh:mm:ss.mmm" for the encoder's -endpos; hours are not wrapped at 24 but, like every field,
// keep only their last digits. 0 or less gives "00:00:00.000".
std::string FormatTimecode(int32_t milliseconds);
// The seconds of such a time ("01:02:03.500" is 3723.5); 0 for a text that is not one.
double TimecodeSeconds(const std::string& timecode);

// --- readings of tool texts shared by the analysis rules ---

// The decimal number a tool text starts with (leading spaces, sign, digits, fraction,
// exponent), 0 when it starts with none. Hex, "inf" and "nan" are not numbers here.
double ValueOf(std::string_view text);
// True when the text, surrounding spaces aside, is exactly one decimal number.
bool IsNumber(std::string_view text);
// `ValueOf` rounded down: "the whole part" of a tool's number.
double WholePartOf(std::string_view text);
// Saturating conversions: an absurd value from a tool pins to the limit instead of wrapping.
int16_t ToInt16(double value);
int32_t ToInt32(double value);
// Lines of a tool's output: CR LF, then a lone CR, then LF end a line. A text ending in a line
// end yields a last empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace korvane
