#pragma once

#include <string_view>

namespace korvane {

// Orders names as people read them: runs of digits by their value ("film 2" before "film 10"),
// letters without regard to case; names equal that way fall back to their bytes, so the order
// is total and stable.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace korvane
