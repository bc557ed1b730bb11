/*
 * Turns frame rate text into a fraction, taking text with a slash as two integers and other text
 * as a decimal. A decimal is tried as an NTSC rate, then as a whole number, and last rounded to
 * thousandths.
 */
#include "frame_rate.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "text_fields.h"

namespace tsmuxer {

std::optional<FrameRate> ParseFrameRate(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        const auto num = ParseInteger(text.substr(0, slash));
        const auto den = ParseInteger(text.substr(slash + 1));
        if (!num || !den || *num <= 0 || *den <= 0 || *num > INT32_MAX || *den > INT32_MAX) {
            return std::nullopt;
        }
        return FrameRate{int(*num), int(*den)};
    }
    // from_chars would also take "nan", which passes both range comparisons below, so a leading
    // digit is required.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value <= 0 || value > 300) {
        return std::nullopt;
    }
    // The NTSC family: N * 1000/1001 written with two or three decimals.
    for (const int base : {24, 30, 48, 60, 120}) {
        // The tolerance lets "23.98" match 23.976 (off by about 0.004) while 24 itself, off by
        // 0.024, stays whole.
        if (std::fabs(value - base * 1000.0 / 1001.0) < 0.006) {
            return FrameRate{base * 1000, 1001};
        }
    }
    if (std::fabs(value - std::round(value)) < 1e-9) {
        return FrameRate{int(std::lround(value)), 1};
    }
    // Below half a thousandth the rate would round to 0/1000, a zero the frame arithmetic
    // divides by.
    const long thousandths = std::lround(value * 1000);
    if (thousandths == 0) {
        return std::nullopt;
    }
    return FrameRate{int(thousandths), 1000};
}

}  // namespace tsmuxer
