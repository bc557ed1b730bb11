/*
 * Runs a table of settings through FirstConfigConflict and checks which refusal, if any, comes
 * back. Each case copies one set of inputs that passes, applies its own change and compares the
 * start of the returned message. Real folders and a link are made on disk first, because the temp
 * folder rules are tried with several spellings of one path.
 */
#include "converter/queue/config_rules.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

TEST(ConfigRules, TheFirstConflictIsTheOneReported) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    for (const char* folder : {"temp", "temporary", "src", "dest"}) {
        fs::create_directories(dir.file(folder));
    }
    // The link gives the temp folder a second path. The two texts differ, so the case that uses it
    // passes only if links are resolved before comparing.
    fs::create_symlink(dir.file("temp"), dir.file("temp-link"));
    const std::string kSubFile = "If using \"Load Subtitles from file\"";
    const std::string kSubNever = "Subtitle support requires Video Transcoding";
    const std::string kSource = "Source Directory and Temp Directory cannot be the same!";
    const std::string kDest = "Destination Directory and Temp Directory cannot be the same!";
    const std::string kXvid = "Transcoding Codec cannot be XviD when Output Type is AVCHD!";
    const std::string kSplit = "Split Size cannot be set when Output Type is AVCHD!";
    const std::string kPcm = "Use PCM cannot be enabled when the transcoding codec is XviD.";

    const ConfigInputs good = [&] {
        ConfigInputs in;
        in.filesource = dir.file("src/film.mkv");
        in.dirsource = dir.file("src");
        in.dirdest = dir.file("dest");
        in.tempdir = dir.file("temp");
        return in;
    }();
    struct Case {
        const char* what;
        std::function<void(ConfigInputs&)> change;
        std::string message;  // "" when the settings pass
    };
    // The message expected is that of the first rule broken, so the order of the rules is checked
    // too. The pair sublang 110 and transcode 2 is refused with the default outputtype, yet passes
    // with outputtype 1.
    const Case cases[] = {
        {"defaults", [](ConfigInputs&) {}, ""},
        {"srt without a language", [](ConfigInputs& in) { in.subsrt = true; }, kSubFile},
        {"srt and never, both broken: the first rule wins",
         [](ConfigInputs& in) {
             in.subsrt = true;
             in.transcode = 2;
             in.outputtype = 0;
         },
         kSubFile},
        {"subtitles with never", [](ConfigInputs& in) { in.sublang = 110, in.transcode = 2; },
         kSubNever},
        {"subtitles with never into AVCHD pass",
         [](ConfigInputs& in) { in.sublang = 110, in.transcode = 2, in.outputtype = 1; }, ""},
        {"source file in the temp folder",
         [&](ConfigInputs& in) { in.filesource = dir.file("temp/x.mkv"); }, kSource},
        {"source file below the temp folder",
         [&](ConfigInputs& in) { in.filesource = dir.file("temp/a/b/x.mkv"); }, kSource},
        {"a folder whose name merely starts like the temp folder's",
         [&](ConfigInputs& in) { in.filesource = dir.file("temporary/x.mkv"); }, ""},
        {"no temp folder at all", [](ConfigInputs& in) { in.tempdir.clear(); }, kSource},
        {"source folder is the temp folder, written with a slash",
         [&](ConfigInputs& in) { in.dirsource = dir.file("temp/"); }, kSource},
        {"source folder is the temp folder through a link",
         [&](ConfigInputs& in) { in.dirsource = dir.file("temp-link"); }, kSource},
        {"destination is the temp folder", [&](ConfigInputs& in) { in.dirdest = dir.file("temp"); },
         kDest},
        {"XviD into AVCHD", [](ConfigInputs& in) { in.outputtype = 2, in.vcodec = 1; }, kXvid},
        {"splitting AVCHD", [](ConfigInputs& in) { in.outputtype = 2, in.splitsize = 2; }, kSplit},
        {"splitting a file", [](ConfigInputs& in) { in.splitsize = 2; }, ""},
        {"PCM with XviD", [](ConfigInputs& in) { in.usepcm = true, in.vcodec = 1; }, kPcm},
    };
    for (const Case& k : cases) {
        ConfigInputs in = good;
        k.change(in);
        const auto refusal = FirstConfigConflict(in);
        if (k.message.empty()) {
            // The text after << is built only when the expectation fails, which is when refusal
            // holds a message to read.
            EXPECT_FALSE(refusal) << k.what << ": " << refusal->message;
        } else {
            // ASSERT rather than EXPECT, since the next lines read through refusal; if it is empty
            // the test ends here and the remaining cases do not run.
            ASSERT_TRUE(refusal) << k.what;
            // rfind from position 0 can match only at the start, so this is a prefix test: an
            // expected text may stop early, as kSubFile does.
            EXPECT_EQ(refusal->message.rfind(k.message, 0), 0u)
                << k.what << ": " << refusal->message;
            EXPECT_FALSE(refusal->critical) << k.what;
        }
    }
}

}  // namespace
}  // namespace korvane
