// The output's lengths against the source's, and which files of an output make the film.

#include "converter/output/output_lengths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(CompareLengths, EachStreamAgainstItsOwnWithinAPictureOrATenth) {
    struct Case {
        const char* name;
        LengthsToCompare l;
        std::string breach;
    };
    // Source: 3.04 s of picture at 30 fps, 3.50 s of sound (credits over black).
    const auto with = [](double video, double audio) {
        // One picture at 30 fps lasts about 0.033 s, so together with the tenth the picture may be
        // off by about 0.133 s.
        LengthsToCompare l;
        l.sourcevideo = 3.04;
        l.sourceaudio = 3.5;
        l.picture = 1 / 30.0;
        l.outputvideo = video;
        l.outputaudio = audio;
        l.hasvideo = l.hasaudio = true;
        return l;
    };
    LengthsToCompare stopped = with(2.0, 3.5);
    // The picture is 1.04 s short of the source's and still passes, because it reaches the stop
    // position. The sound keeps its full 3.50 s and is no breach either.
    stopped.endpos = 2.0;      // the encoder was told to stop at the shortest stream
    // The source lengths stay at their defaults, so the one second of output has nothing to be
    // measured against and must raise no breach.
    LengthsToCompare unknown;  // a source whose times were not read
    unknown.outputvideo = 1;
    LengthsToCompare nosound = with(3.04, 0);
    nosound.hasaudio = false;
    // The longer picture is off by 0.033 + 0.099 = 0.132 s and passes; the shorter one is off by
    // 0.134 s and fails, its 2.906 s printed as 2.91. Sound gets the tenth alone: 3.50 - 3.38 =
    // 0.12 s would pass for a picture but is a breach here.
    const Case cases[] = {
        {"equal", with(3.04, 3.5), ""},
        {"a picture and a tenth longer", with(3.04 + 1 / 30.0 + 0.099, 3.5), ""},
        {"stretched pictures", with(2.5, 3.5),
         "the picture lasts 2.50 s where the source's lasts 3.04 s"},
        {"a picture and a tenth shorter and a bit", with(3.04 - 1 / 30.0 - 0.101, 3.5),
         "the picture lasts 2.91 s where the source's lasts 3.04 s"},
        {"sound cut", with(3.04, 3.38), "the sound lasts 3.38 s where the source's lasts 3.50 s"},
        {"sound evened to the picture is a breach too", with(3.04, 3.04),
         "the sound lasts 3.04 s where the source's lasts 3.50 s"},
        {"encoded up to where it was told to stop", stopped, ""},
        {"nothing known of the source", unknown, ""},
        {"no sound written", nosound, "the output holds no sound"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareLengths(c.l), c.breach) << c.name;
    }
}

TEST(FilmFiles, TheFilmsClipsWithoutTheLeadInAndNoOverlappingParts) {
    test::TempDir dir;
    for (const char* clip : {"disc/BDMV/STREAM/00001.m2ts", "disc/BDMV/STREAM/00002.m2ts",
                             "usb/AVCHD/BDMV/STREAM/00001.MTS", "usb/AVCHD/BDMV/STREAM/00003.MTS",
                             "usb/AVCHD/BDMV/STREAM/00002.MTS"}) {
        fs::create_directories(fs::path(dir.file(clip)).parent_path());
        test::WriteFile(dir.file(clip), "x");
    }
    // The clip named in the last argument is left out, so 00002.m2ts is missing although it lies
    // in the same folder.
    EXPECT_EQ(FilmFiles({dir.file("disc")}, true, false, "00002"),
              std::vector<std::string>{dir.file("disc/BDMV/STREAM/00001.m2ts")});
    // The clips were created in the order 1, 3, 2 and must come back sorted by name, found under
    // the AVCHD folder and with the .MTS ending.
    EXPECT_EQ(FilmFiles({dir.file("usb")}, true, true, ""),
              (std::vector<std::string>{dir.file("usb/AVCHD/BDMV/STREAM/00001.MTS"),
                                        dir.file("usb/AVCHD/BDMV/STREAM/00002.MTS"),
                                        dir.file("usb/AVCHD/BDMV/STREAM/00003.MTS")}));
    // These paths are never created here, so the answer has to come from the names alone.
    const std::vector<std::string> parts = {"/d/film.part1.mpg", "/d/film.part2.mpg"};
    EXPECT_EQ(FilmFiles(parts, false, false, ""), parts);
    EXPECT_EQ(FilmFiles({"/d/film.avi"}, false, false, ""),
              std::vector<std::string>{"/d/film.avi"});
    // Parts numbered .00 and .01 give an empty list, not the first part by itself, so a caller
    // must be ready for no files at all.
    EXPECT_TRUE(FilmFiles({"/d/film.00.avi", "/d/film.01.avi"}, false, false, "").empty());
}

}  // namespace
}  // namespace korvane
