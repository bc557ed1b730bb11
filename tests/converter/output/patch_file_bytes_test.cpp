#include "converter/output/patch_file_bytes.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvane {
namespace {

// Packets of the given size whose bytes count up, with the sync byte where the format has it.
std::string Packets(size_t size, int count) {
    std::string bytes;
    for (int p = 0; p < count; ++p) {
        for (size_t i = 0; i < size; ++i) {
            bytes += static_cast<char>((p * 7 + i) % 251);
        }
        bytes[p * size + (size == 192 ? 4 : 0)] = 0x47;
    }
    return bytes;
}

TEST(PatchFileBytes, MarksTheFirstPatAndChangesNothingElse) {
    struct Case {
        size_t packet;
        size_t table;  // where the mark's table bytes go; the stuffing follows 60 bytes on
    };
    for (const Case c : {Case{188, 4}, Case{192, 8}}) {
        SCOPED_TRACE(c.packet);
        test::TempDir dir;
        const std::string before = Packets(c.packet, 3);
        test::WriteFile(dir.file("part.ts"), before);
        ASSERT_TRUE(PatchFileBytes(dir.file("part.ts")));
        std::string expected = before;
        expected.replace(c.table, 4, std::string("\x00\x00\xB0\x11", 4));
        expected.replace(c.table + 60, 4, std::string(4, '\xFF'));
        EXPECT_TRUE(test::ReadFile(dir.file("part.ts")) == expected);
    }
    EXPECT_FALSE(PatchFileBytes("/nonexistent/part.ts"));
}

}  // namespace
}  // namespace korvane
