#pragma once

#include <map>
#include <string>

#include "test_support.h"

namespace korvane::test {

// A tool folder in dir like the built one, where each tool named in replaced is either missing
// (an empty text) or a shell script with that body. The others link to the built tools.
std::string ToolFolder(const TempDir& dir, const std::map<std::string, std::string>& replaced);

}  // namespace korvane::test
