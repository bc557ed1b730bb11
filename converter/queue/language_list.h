#pragma once

#include <array>
#include <string_view>

namespace korvane {

// The language list of the Configuration page: the audio list holds these entries from
// position 0, the subtitle list "None" and then the same entries from position 1.
inline constexpr int kLanguageCount = 452;
inline constexpr int kEnglishPosition = 109;
extern const std::array<std::string_view, kLanguageCount> kLanguageEntries;

}  // namespace korvane
