#pragma once

#include <map>
#include <string>
#include <vector>

namespace korvane {

struct BatchOptions {
    std::string dest;                         // --dest
    std::string temp;                         // --temp
    std::map<std::string, std::string> sets;  // --set KEY=VALUE
    std::vector<std::string> paths;
    bool overwrite = false;  // --overwrite
    bool help = false;
    bool listSettings = false;  // --list-settings
    std::string error;          // what was wrong with the command line, "" when nothing
};

// Reads the arguments after "--batch".
BatchOptions ParseBatchOptions(const std::vector<std::string>& args);

extern const char* const kBatchUsage;

}  // namespace korvane
