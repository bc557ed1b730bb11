#pragma once

// Whole numbers as digit texts in base 2, 10 and 16, and bytes as hex text. The AVCHD patches
// may carry a field's value through these forms; each routine takes and gives text.
//
// Every number routine drops a leading "-" first and puts it back on its result, removes
// leading "0" characters, and reads an empty remainder as "0". Values go up to 2147483647;
// a larger value, or a digit outside the routine's base, gives "" (no result).

#include <string>

namespace korvane {

// Decimal to binary digits, most significant first.
std::string dec2bin(const std::string& num);
// Binary digits to decimal.
std::string bin2dec(const std::string& bin);
// Decimal to hexadecimal in lower case.
std::string dec2hex(const std::string& num);
// Hexadecimal to decimal: every hex digit through hex2bin as four bits, then bin2dec.
std::string hex2dec(const std::string& num);
// Hexadecimal ("a" to "f"; upper case is read too) to binary, four bits per digit, leading
// zeros removed.
std::string hex2bin(const std::string& num);

// Two upper-case hex digits per byte.
std::string BytesToHex(const std::string& bytes);
// One byte per pair of hex digits; "" when the text has an odd length or a non-hex digit.
std::string HexToText(const std::string& hex);

}  // namespace korvane
