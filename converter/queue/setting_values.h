#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The stored settings as the batch mode's --set takes them: each key, what it is, and the
// values it takes with their meaning. A list takes its entries' positions, a box "0" or "1";
// the folders take any text.
struct SettingValue {
    std::string text;     // "0", "1", ...
    std::string meaning;  // "File", "AVCHD - Disc", ...
};
struct SettingDescription {
    std::string_view key;
    std::string_view what;
    std::vector<SettingValue> values;  // empty for a free text
};
const std::vector<SettingDescription>& SettingDescriptions();

// Why a value cannot be set for the key: names the key and the values it takes. "" when the
// value is one of them, or the key takes any text.
std::string SettingValueProblem(std::string_view key, std::string_view value);

// The whole table as text: every key, its values and their meaning.
std::string SettingsListing();

}  // namespace korvane
