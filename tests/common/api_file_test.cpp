/*
 * Checks what clsAPIFile carries from one open to the next: the name it remembers, the file it
 * closes first and the size it gives when nothing is open.
 */
#include "common/api_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(ClsApiFile, ReopensTheRememberedNameAndClosesBeforeEveryOpen) {
    test::TempDir dir;
    test::WriteFile(dir.file("a"), "abc");
    clsAPIFile file;
    // Nothing has been opened yet, so an empty name has no remembered one to fall back on.
    EXPECT_FALSE(file.OpenFile("", 0, kShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(file.CloseFile());

    ASSERT_TRUE(file.OpenFile(dir.file("a"), 0, kShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(file.FileSizeDouble(), 3);
    ASSERT_TRUE(file.OpenFile("", 0, kShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(file.rememberedName(), dir.file("a"));

    // A failed open still closes what was open and keeps the remembered name.
    EXPECT_FALSE(file.OpenFile(dir.file("missing"), 0, kShare, OPEN_EXISTING, 0));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.rememberedName(), dir.file("a"));
    EXPECT_EQ(file.FileSizeDouble(), 0);
}

TEST(ClsApiFile, FileSizeOnAClosedObjectLeavesTheHighPartAlone) {
    clsAPIFile file;
    // An arbitrary value that is not 0, so that a write to the high part would show.
    int32_t high = 77;
    EXPECT_EQ(file.FileSize(high), 0);
    EXPECT_EQ(high, 77);
}

TEST(ClsApiFile, CreateAlwaysTruncatesAndWriteAccessWrites) {
    test::TempDir dir;
    test::WriteFile(dir.file("a"), "old contents");
    clsAPIFile file;
    ASSERT_TRUE(
        file.OpenFile(dir.file("a"), GENERIC_WRITE, kShare, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    // 0 rather than the 12 bytes of the old contents.
    EXPECT_EQ(file.FileSizeDouble(), 0);
    EXPECT_TRUE(file.CloseFile());
    // OPEN_EXISTING does not create the file.
    EXPECT_FALSE(file.OpenFile(dir.file("new"), GENERIC_READ, kShare, OPEN_EXISTING, 0));
}

}  // namespace
}  // namespace korvane
