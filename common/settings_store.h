#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One stored setting: its key and the text it reads as when it has never been saved.
struct SettingKey {
    std::string_view key;
    std::string_view defaultText;  // "tempdir" defaults to the temp folder, filled in at read
};

// The per-user settings of korvane, shared with loader:
// $XDG_CONFIG_HOME/korvane/korvane.conf, group [config], every value a text.
class SettingsStore {
  public:
    SettingsStore();

    // The stored text, or the key's default when it was never saved. Unknown keys read "".
    std::string get(std::string_view key) const;
    // Writes the text at once (nothing is kept for later).
    void save(std::string_view key, const std::string& value);
    bool contains(std::string_view key) const;

    static const std::vector<SettingKey>& Keys();
    static std::string DefaultOf(std::string_view key);
    // Where the store lives on this machine.
    static std::string FilePath();
};

}  // namespace korvane
