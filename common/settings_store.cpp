/*
 * Reads and writes text settings in an INI file through QSettings. The store object holds no
 * state: each get, contains or save opens the file's settings anew, already inside the "config"
 * group, and works on that short-lived object. A key that is absent from the file falls back to
 * the table of defaults.
 */
#include "settings_store.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <memory>

#include "system_helpers.h"

namespace korvane {

namespace {

QString Qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over, as it would make the file's place depend on the current
    // folder.
    if (xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

std::unique_ptr<QSettings> Open() {
    auto settings = std::make_unique<QSettings>(QString::fromStdString(SettingsStore::FilePath()),
                                                QSettings::IniFormat);
    // The group stays open for the life of the object, so callers pass bare keys such as
    // "audlang".
    settings->beginGroup("config");
    return settings;
}

}  // namespace

SettingsStore::SettingsStore() = default;

const std::vector<SettingKey>& SettingsStore::Keys() {
    // Built once, on the first call. The views point at string literals, so they stay valid for
    // the whole run.
    static const std::vector<SettingKey> keys = {
        {"lastver", ""},     {"installed", "0"}, {"tempdir", ""},     {"destdir", ""},
        {"audlang", "109"},  {"splitsize", "0"}, {"transcode", "0"},  {"sublang", "0"},
        {"newfileext", "0"}, {"vcodec", "0"},    {"outputtype", "0"}, {"usem2ts", "0"},
        {"usepcm", "0"},     {"use448", "0"},    {"subalways", "0"},  {"subsrt", "0"},
        {"overscan", "0"},   {"largesubs", "0"}, {"repairac3", "0"},  {"nodtsinpcm", "0"},
        {"autoupdate", "1"},
    };
    return keys;
}

std::string SettingsStore::DefaultOf(std::string_view key) {
    // Must come before the table search, which would find the empty text listed for this key.
    if (key == "tempdir") {
        return TempFolderPath();
    }
    for (const SettingKey& entry : Keys()) {
        if (entry.key == key) {
            return std::string(entry.defaultText);
        }
    }
    return {};
}

std::string SettingsStore::get(std::string_view key) const {
    const auto settings = Open();
    const QString k = Qs(key);
    // Tested apart from the value, so that a setting saved as an empty text reads back empty and
    // not as its default.
    if (!settings->contains(k)) {
        return DefaultOf(key);
    }
    return settings->value(k).toString().toStdString();
}

bool SettingsStore::contains(std::string_view key) const {
    return Open()->contains(Qs(key));
}

void SettingsStore::save(std::string_view key, const std::string& value) {
    const auto settings = Open();
    settings->setValue(Qs(key), QString::fromStdString(value));
    // setValue alone may leave the change in memory for a while; sync writes it out before the
    // call returns.
    settings->sync();
}

std::string SettingsStore::FilePath() {
    return ConfigHome() + "/korvane/korvane.conf";
}

}  // namespace korvane
