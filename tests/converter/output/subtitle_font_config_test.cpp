// The encoder's private fontconfig file for the fonts an MKV carries: its text, where it is
// written, and what fontconfig itself finds through it.

#include "converter/output/subtitle_font_config.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(SubtitleFontConfig, TheTextIncludesTheSystemAndAddsItsOwnFolder) {
    const std::string text = SubtitleFontConfigText("/etc/fonts/fonts.conf");
    EXPECT_NE(text.find("<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<dir prefix=\"relative\">.</dir>"), std::string::npos) << text;

    EXPECT_NE(SubtitleFontConfigText("/opt/a&b<c>/fonts.conf")
                  .find(">/opt/a&amp;b&lt;c&gt;/fonts.conf</include>"),
              std::string::npos);
    // What cannot be written as well-formed XML, or names no file for sure: no file at all.
    for (const std::string& bad :
         {std::string(), std::string("fonts.conf"), std::string("/etc/f\xFFnts/fonts.conf"),
          std::string("/etc/f\x01nts/fonts.conf")}) {
        EXPECT_EQ(SubtitleFontConfigText(bad), "") << bad;
    }
}

TEST(SubtitleFontConfig, TheEncoderIsRunThroughEnvOnlyWithAFile) {
    const std::vector<std::string> encoder = {"/opt/k/tools/mencoder", "-ass", "-"};
    EXPECT_EQ(
        WithFontConfig(encoder, "/t/w/film.fonts/fonts.conf"),
        (std::vector<std::string>{"/usr/bin/env", "FONTCONFIG_FILE=/t/w/film.fonts/fonts.conf",
                                  "/opt/k/tools/mencoder", "-ass", "-"}));
    EXPECT_EQ(WithFontConfig(encoder, ""), encoder);
    // env would take a program path holding '=' for one more setting.
    const std::vector<std::string> odd = {"/opt/a=b/tools/mencoder", "-"};
    EXPECT_EQ(WithFontConfig(odd, "/t/fonts.conf"), odd);
}

// The fonts folder as the subtitle preparation leaves it, under a temp folder whose name is not
// UTF-8: the file is written only beside a font, and fontconfig reading it finds the attached
// face by its family name and the installed faces as before.
TEST(SubtitleFontConfig, FontconfigFindsTheFolderFontsAndTheInstalledOnes) {
    test::TempDir dir;
    std::string font = test::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_FALSE(font.empty());
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"DejaVu Sans Mono", "Korvane Cfg Mono"},
          {std::string("\0D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0s\0 \0M\0o\0n\0o", 32),
           std::string("\0K\0o\0r\0v\0a\0n\0e\0 \0C\0f\0g\0 \0M\0o\0n\0o", 32)}}) {
        for (size_t at = font.find(from); at != std::string::npos; at = font.find(from, at + 1)) {
            font.replace(at, from.size(), to);
        }
    }
    const std::string folder = dir.file("t\xE9mp & <w>/film.fonts");
    EXPECT_EQ(WriteSubtitleFontConfig(folder), "");  // no folder
    fs::create_directories(folder);
    test::WriteFile(folder + "/notes.txt", "not one of the fonts\n");
    EXPECT_EQ(WriteSubtitleFontConfig(folder), "");  // no font in it
    EXPECT_FALSE(fs::exists(folder + "/fonts.conf"));
    test::WriteFile(folder + "/font-3.ttf", font);
    const std::string config = WriteSubtitleFontConfig(folder);
    ASSERT_EQ(config, folder + "/fonts.conf");

    const auto match = [&](const std::string& family) {
        const test::RunResult found = test::Run(
            WithFontConfig({"/usr/bin/fc-match", "-f", "%{family}|%{file}", family}, config));
        EXPECT_EQ(found.exitCode, 0) << found.err;
        EXPECT_EQ(found.err, "");  // fontconfig read the file without a complaint
        return found.out;
    };
    EXPECT_EQ(match("Korvane Cfg Mono"), "Korvane Cfg Mono|" + folder + "/font-3.ttf");
    EXPECT_EQ(match("Liberation Sans").rfind("Liberation Sans|/usr/share/fonts/", 0), 0u);
}

}  // namespace
}  // namespace korvane
