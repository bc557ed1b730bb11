#pragma once

// The "fps=" value of a mux description line, read the same way for video streams and text
// tracks. A plain fraction so that the subtitle library needs no FFmpeg headers.

#include <optional>
#include <string_view>

namespace tsmuxer {

struct FrameRate {
    int num = 0;
    int den = 1;
};

// "24000/1001" as written (each term 1 to INT32_MAX); a decimal from 0.0005 to 300 such as
// "23.976", "29.97", "29.970" (the NTSC family N * 1000/1001 becomes its exact fraction), "25"
// (25/1) or "12.5" (12500/1000). Decimals are read without regard to the locale. nullopt when
// malformed or out of range.
std::optional<FrameRate> ParseFrameRate(std::string_view text);

}  // namespace tsmuxer
