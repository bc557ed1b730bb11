// The attached fonts of an MKV: the listing read, the commands that take them out, the font
// files told from the rest; then the commands run on an MKV made here by mkvmerge.

#include "converter/driver/subtitle_fonts.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(SubtitleFonts, TheListingGivesTheStreamIndexes) {
    struct Case {
        std::string listing;
        std::vector<int> streams;
    };
    const Case cases[] = {
        {"", {}},
        {"2\n3\n", {2, 3}},
        {"2\r\n11", {2, 11}},  // CR LF, no end of line after the last
        {"x\n4\n-1\n 5\n6 \n\n7\n", {4, 7}},
        {"99999999999999999999\n8\n", {8}},  // out of range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttachmentStreams(c.listing), c.streams) << c.listing;
    }
}

TEST(SubtitleFonts, CommandsNameFilesNeverProtocols) {
    const std::string source = "/films/concat:a|b, part 1.mkv";
    const std::vector<std::string> list = AttachmentListCommand("/usr/bin/ffprobe", source);
    EXPECT_EQ(list.front(), "/usr/bin/ffprobe");
    EXPECT_EQ(list.back(), "file:" + source);

    const std::vector<std::string> dump =
        AttachmentDumpCommand("/usr/bin/ffmpeg", source, "/tmp/w/film.fonts", {2, 11});
    const std::vector<std::string> expected = {"/usr/bin/ffmpeg",
                                               "-nostdin",
                                               "-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-y",
                                               "-dump_attachment:2",
                                               "file:/tmp/w/film.fonts/font-2.ttf",
                                               "-dump_attachment:11",
                                               "file:/tmp/w/film.fonts/font-11.ttf",
                                               "-i",
                                               "file:" + source,
                                               "-f",
                                               "ffmetadata",
                                               "file:/dev/null"};
    EXPECT_EQ(dump, expected);
}

TEST(SubtitleFonts, FontsAreToldByTheirFirstBytes) {
    const std::string pad(8, 'x');
    struct Case {
        std::string bytes;
        bool font;
    };
    const Case cases[] = {
        {std::string("\0\1\0\0", 4) + pad, true},
        {"OTTO" + pad, true},
        {"true" + pad, true},
        {"ttcf" + pad, true},
        {"wOFF" + pad, false},
        {std::string("\0\1\0\0", 4), false},  // too short for a font's header
        {"[Script Info]\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LooksLikeFont(c.bytes), c.font) << c.bytes;
    }
}

// The listing and the dump as they run: every attachment written under the name chosen here,
// with its bytes, whatever the attachment calls itself; a source name with a protocol's colon
// and a comma is read as the file it is.
TEST(SubtitleFonts, TheCommandsTakeEveryAttachmentUnderOurNames) {
    test::TempDir dir;
    const std::string font = test::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_FALSE(font.empty());
    test::WriteFile(dir.file("mono.ttf"), font);
    test::WriteFile(dir.file("notes.txt"), "a note, not a font\n");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=size=64x64:rate=25:duration=0.2", "-c:v",
                              "ffv1", dir.file("film.mkv")}));
    fs::create_directories(dir.file("in/deep"));
    const std::string source = dir.file("in/deep/concat:x, y.mkv");
    const test::RunResult made = test::Run(
        {"/usr/bin/mkvmerge", "-q", "-o", source, dir.file("film.mkv"), "--attachment-mime-type",
         "font/ttf", "--attach-file", dir.file("mono.ttf"), "--attachment-name", "../../up.ttf",
         "--attachment-mime-type", "font/ttf", "--attach-file", dir.file("notes.txt")});
    ASSERT_LE(made.exitCode, 1) << made.out << made.err;

    const test::RunResult listed = test::Run(AttachmentListCommand("/usr/bin/ffprobe", source));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<int> streams = AttachmentStreams(listed.out);
    ASSERT_EQ(streams, (std::vector<int>{1, 2}));

    const std::string folder = dir.file("in/deep/work.fonts");
    fs::create_directories(folder);
    const test::RunResult dumped =
        test::Run(AttachmentDumpCommand("/usr/bin/ffmpeg", source, folder, streams));
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(test::ReadFile(AttachedFontFile(folder, 1)), font);
    EXPECT_EQ(test::ReadFile(AttachedFontFile(folder, 2)), "a note, not a font\n");
    EXPECT_TRUE(LooksLikeFont(test::ReadFile(AttachedFontFile(folder, 1))));
    EXPECT_FALSE(LooksLikeFont(test::ReadFile(AttachedFontFile(folder, 2))));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename(), "up.ttf") << entry.path();
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 6);  // mono.ttf, notes.txt, film.mkv, the source, two attachments
}

}  // namespace
}  // namespace korvane
