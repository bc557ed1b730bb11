/*
 * Checks the helpers that take paths apart and the one that gives a file a name fit for quoting.
 * The first two work on the text alone, while ShortPath can leave a link on disk.
 */
#include "common/path_helpers.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "test_support.h"

namespace korvane {
namespace {

TEST(FileNameOf, Table) {
    // One trailing slash is dropped before the last part is taken, so a folder path still yields a
    // name, but the root yields none.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b.mkv", "b.mkv"},
        {"/a/b/", "b"},
        {"C:/x/y.mkv", "y.mkv"},
        {"b.mkv", "b.mkv"},
        {"/", ""},
        {"a\\b.mkv", "a\\b.mkv"},  // a backslash is a letter here
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FileNameOf(path), expected) << path;
    }
}

TEST(ExtensionOf, Table) {
    // Without a dot the whole path comes back, so a non-empty result does not prove that there is
    // an extension.
    const std::pair<std::string, std::string> cases[] = {
        {"movie.mkv", "mkv"}, {"movie.part1.rar", "rar"}, {"/no/dots/here", "/no/dots/here"},
        {"name.", "name"},    {"rec.0001.TS", "TS"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ExtensionOf(path), expected) << path;
    }
}

TEST(ShortPath, KeepsOrdinaryNamesAndLinksThoseAQuoteWouldBreak) {
    test::TempDir dir;
    // This file is never created: an ordinary name comes back unchanged whether or not it exists.
    const std::string plain = dir.file("a name with spaces, $dollars and `ticks`.mkv");
    EXPECT_EQ(ShortPath(plain), plain);
    EXPECT_EQ(ShortPath(dir.file("missing")), dir.file("missing"));

    const std::string quoted = dir.file("say \"hi\"\nthere.mkv");
    test::WriteFile(quoted, "content");
    const std::string link = ShortPath(quoted, dir.path());
    ASSERT_NE(link, quoted);
    EXPECT_FALSE(NeedsShortPath(link));
    EXPECT_EQ(ExtensionOf(link), "mkv");
    EXPECT_EQ(test::ReadFile(link), "content");
    EXPECT_EQ(ShortPath(quoted, dir.path()), link);  // the same link again
    EXPECT_TRUE(RemoveFile(link));
    EXPECT_EQ(test::ReadFile(quoted), "content");  // removing the link leaves the file
}

}  // namespace
}  // namespace korvane
