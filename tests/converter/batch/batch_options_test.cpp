/*
 * Checks how a batch command line becomes one options value holding folders, key=value settings
 * and paths, with a refusal carried in its error text.
 */
#include "converter/batch/batch_options.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(BatchOptions, ReadsFoldersSettingsAndPaths) {
    // --set may be repeated, and each text is split at its equals sign. After "--" an argument is
    // a path even if it starts with dashes, so "--odd name.ts" is kept as a file.
    const BatchOptions options =
        ParseBatchOptions({"--dest", "/media/usb", "--temp", "/var/tmp", "--set", "splitsize=1",
                           "--set", "usem2ts=1", "a.mkv", "--", "--odd name.ts"});
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.dest, "/media/usb");
    EXPECT_EQ(options.temp, "/var/tmp");
    EXPECT_EQ(options.sets.at("splitsize"), "1");
    EXPECT_EQ(options.sets.at("usem2ts"), "1");
    EXPECT_EQ(options.paths, (std::vector<std::string>{"a.mkv", "--odd name.ts"}));
}

TEST(BatchOptions, RefusesWhatItCannotUse) {
    // A known key without "=value" is refused with the same message as an unknown key.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "nothing to convert: name at least one file or folder"},
        {{"--dest"}, "--dest needs a folder"},
        {{"--set", "colour=red", "a.mkv"}, "unknown setting in --set colour=red"},
        {{"--set", "splitsize", "a.mkv"}, "unknown setting in --set splitsize"},
        {{"--fast", "a.mkv"}, "unknown option --fast"},
    };
    for (const auto& [args, error] : cases) {
        EXPECT_EQ(ParseBatchOptions(args).error, error);
    }
    EXPECT_TRUE(ParseBatchOptions({"--help"}).help);
    // Asking for help needs no paths: the "nothing to convert" error must not appear with it.
    EXPECT_EQ(ParseBatchOptions({"--help"}).error, "");
}

}  // namespace
}  // namespace korvane
