#pragma once

#include <string>
#include <vector>

namespace korvane {

// Starts a program and forgets it: no wait, no result. Used to start the updater and the
// converter from each other.
void startprocess(const std::vector<std::string>& argv);

}  // namespace korvane
