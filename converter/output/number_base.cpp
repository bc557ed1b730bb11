/*
 * Converts digit texts between bases and bytes to and from hex text. Most number routines go
 * through Convert, which splits off the sign, reads the digits into an integer and writes that
 * integer in the new base. hex2bin instead expands digit by digit, and hex2dec chains it with
 * bin2dec. Failure travels as an empty string, so a chained call has to test for it.
 */
#include "converter/output/number_base.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

namespace {

constexpr uint64_t kLargest = 2147483647;

// The number's sign and its digits without leading zeros ("0" for none).
struct Digits {
    bool negative = false;
    std::string_view digits;
};

// The digits are a view into the caller's text, which must outlive the result. Only one "-" is
// taken off: in "--5" the second stays and is later refused as a digit.
Digits Split(std::string_view text) {
    Digits d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const size_t first = text.find_first_not_of('0');
    d.digits = first == std::string_view::npos ? std::string_view("0") : text.substr(first);
    return d;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The value of the digits in the base, or nothing for a foreign digit or a value past kLargest.
std::optional<uint64_t> Read(std::string_view digits, int base) {
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = DigitValue(c);
        // DigitValue knows nothing of the base, so a "2" in binary text is caught here.
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Testing after every digit keeps the 64-bit value from wrapping: at most 2147483647 is
        // multiplied by at most 16 before the next test.
        if (value > kLargest) {
            return std::nullopt;
        }
    }
    return value;
}

std::string Write(uint64_t value, int base) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // The body runs once even for zero, giving "0". Remainders come out lowest digit first, hence
    // the insertion at the front: 10 in base 2 yields 0, 1, 0, 1 and reads "1010".
    do {
        text.insert(text.begin(), kDigits[value % static_cast<uint64_t>(base)]);
        value /= static_cast<uint64_t>(base);
    } while (value != 0);
    return text;
}

// Reads text in one base and writes it in another, sign kept; "" for no result. Zero has no
// sign.
std::string Convert(const std::string& text, int from, int to) {
    const Digits d = Split(text);
    const std::optional<uint64_t> value = Read(d.digits, from);
    if (!value) {
        return {};
    }
    return (d.negative && *value != 0 ? "-" : "") + Write(*value, to);
}

}  // namespace

std::string dec2bin(const std::string& num) {
    return Convert(num, 10, 2);
}

std::string bin2dec(const std::string& bin) {
    return Convert(bin, 2, 10);
}

std::string dec2hex(const std::string& num) {
    return Convert(num, 10, 16);
}

std::string hex2bin(const std::string& num) {
    const Digits d = Split(num);
    std::string bits;
    for (const char c : d.digits) {
        const int digit = DigitValue(c);
        if (digit < 0) {
            return {};
        }
        for (int bit = 3; bit >= 0; --bit) {
            bits += (digit >> bit & 1) != 0 ? '1' : '0';
        }
    }
    const size_t first = bits.find_first_not_of('0');
    // Padding goes only after all digits are joined: "1A" gives "00011010", then "11010". Bits
    // that are all zero become "0".
    bits = first == std::string::npos ? "0" : bits.substr(first);
    return (d.negative && bits != "0" ? "-" : "") + bits;
}

std::string hex2dec(const std::string& num) {
    const std::string bits = hex2bin(num);
    // bin2dec would read an empty text as "0", so a failed hex2bin must stop here. The sign passes
    // through both steps: "-1f" becomes "-11111", then "-31".
    return bits.empty() ? std::string() : bin2dec(bits);
}

std::string BytesToHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside the table
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// An empty input also gives "", so the result alone does not tell it from a failure.
std::string HexToText(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return {};
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = DigitValue(hex[i]);
        const int low = DigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

}  // namespace korvane
