/*
 * Checks what the settings store answers before anything is saved, and that a saved text reaches a
 * store opened later. The fixture points XDG_CONFIG_HOME at its own temporary folder before each
 * test and unsets it afterwards, so the stores in a test share one file there and no test sees
 * another's values.
 */
#include "common/settings_store.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/system_helpers.h"
#include "test_support.h"

namespace korvane {
namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    test::TempDir dir_;
};

TEST_F(SettingsStoreTest, FirstRunReadsEveryDefault) {
    SettingsStore store;
    // The 20 rows below and tempdir, checked on its own because its default depends on the
    // machine, make up the 21 keys.
    EXPECT_EQ(SettingsStore::Keys().size(), 21u);
    const std::pair<const char*, const char*> defaults[] = {
        {"lastver", ""},    {"installed", "0"},  {"destdir", ""},     {"audlang", "109"},
        {"splitsize", "0"}, {"transcode", "0"},  {"sublang", "0"},    {"newfileext", "0"},
        {"vcodec", "0"},    {"outputtype", "0"}, {"usem2ts", "0"},    {"usepcm", "0"},
        {"use448", "0"},    {"subalways", "0"},  {"subsrt", "0"},     {"overscan", "0"},
        {"largesubs", "0"}, {"repairac3", "0"},  {"nodtsinpcm", "0"}, {"autoupdate", "1"},
    };
    for (const auto& [key, value] : defaults) {
        EXPECT_EQ(store.get(key), value) << key;
        // Reading a default does not store it: the key still counts as absent after get.
        EXPECT_FALSE(store.contains(key)) << key;
    }
    EXPECT_EQ(store.get("tempdir"), TempFolderPath());
}

TEST_F(SettingsStoreTest, SavedTextsPersistInTheSharedIniFile) {
    // Each save goes through its own short-lived store, so the values can reach the reopened one
    // only through the file, and a later save must keep the keys written before it.
    SettingsStore().save("audlang", "42");
    SettingsStore().save("destdir", "/media/usb/films with spaces");
    SettingsStore().save("autoupdate", "0");

    SettingsStore reopened;
    EXPECT_EQ(reopened.get("audlang"), "42");
    EXPECT_EQ(reopened.get("destdir"), "/media/usb/films with spaces");
    EXPECT_EQ(reopened.get("autoupdate"), "0");

    EXPECT_EQ(SettingsStore::FilePath(), dir_.path() + "/korvane/korvane.conf");
    const std::string ini = test::ReadFile(SettingsStore::FilePath());
    EXPECT_NE(ini.find("[config]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("audlang=42"), std::string::npos) << ini;
}

}  // namespace
}  // namespace korvane
