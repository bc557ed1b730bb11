// The subtitle steps of a job: the external file next to the source, and for the AVCHD outputs
// the track taken out of the MKV with the real mkvextract adapter and turned into a clean SRT.

#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/driver/analysis.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Checks names only, since none of these paths needs to exist. The last extension goes, and with
// it a segment number 0000 or 0001 or a later volume's number: Show.0001.ts gives Show, while
// Show.0002.ts keeps its number and gives Show.0002. The .TS row shows that case does not matter,
// and /v.d/noext that a dot in a folder's name is not taken for an extension.
TEST(SubtitleBaseName, SegmentsAndVolumesShareTheFilmsName) {
    const std::pair<std::string, std::string> cases[] = {
        {"/v/Movie.mkv", "/v/Movie"},
        {"/v/Show.0001.ts", "/v/Show"},
        {"/v/Show.0000.TS", "/v/Show"},
        {"/v/Show.0002.ts", "/v/Show.0002"},
        {"/v/film.rar", "/v/film"},
        {"/v/film.part1.rar", "/v/film.part1"},  // first volumes keep their number
        {"/v/film.part01.rar", "/v/film.part01"},
        {"/v/film.part001.rar", "/v/film.part001"},
        {"/v/film.part2.rar", "/v/film"},
        {"/v/film.part07.rar", "/v/film"},
        {"/v/film.part012.rar", "/v/film"},
        {"/v.d/noext", "/v.d/noext"},
    };
    for (const auto& [source, base] : cases) {
        EXPECT_EQ(SubtitleBaseName(source), base) << source;
    }
}

class SubtitleStepTest : public ::testing::Test {
  protected:
    SubtitleStepTest() : window_(test::ToolsDir(), dir_.file("temp")) {
        fs::create_directories(dir_.file("temp"));
        settings_.tempdir = dir_.file("temp");
        // The outputs' folder is the one that holds the sources, so the tests check for leftovers
        // in its temp subfolder alone.
        settings_.destdir = dir_.path();
    }
    // Runs one step on a picked-up job of the given source and output type.
    void runStep(const std::string& source, const std::string& outputtype,
                 const std::function<void(Form1&)>& step) {
        settings_.subsrt = true;
        const std::string key = *doaddfile(window_.queue(), source, settings_, false);
        window_.queue().setColumn(key, colOutputType, outputtype);
        // The step takes the place of the analysis, so it has to fill in the worker fields its
        // function reads, such as substream and subtype. Both the step and the locals it captures
        // are held by reference, which works because the queue runs before this method returns.
        window_.analysisStage = [&](Form1& worker) {
            step(worker);
            // A step that failed has already ended the job with its own status. Ending it again
            // would put "done" over the error the test wants to read.
            if (!worker.unloaded()) {
                worker.EndJob("done");
            }
        };
        window_.runQueue(0);
    }
    // Must stay declared before window_, whose initialiser asks it for the temp path; members are
    // built in the order of their declaration.
    test::TempDir dir_;
    HeadlessWindow window_;
    JobSettings settings_;
};

TEST_F(SubtitleStepTest, ExternalFilesAreFoundInTheirOrder) {
    const std::string movie = dir_.file("Movie.mkv");
    test::WriteFile(movie, "x");
    struct Case {
        std::vector<std::string> present;
        std::string used, type;
    };
    // With all three present .srt wins, then .ass, then .ssa. The second row creates .ssa first,
    // so the order of creation cannot explain the result.
    const Case cases[] = {
        {{".srt", ".ass", ".ssa"}, ".srt", "text/utf8"},
        {{".ssa", ".ass"}, ".ass", "text/ass"},
        {{".ssa"}, ".ssa", "text/ssa"},
        {{}, "", ""},
    };
    // The cases share one folder and one film, so a file left by the case before would be found in
    // this one.
    for (const Case& c : cases) {
        for (const char* ext : {".srt", ".ass", ".ssa"}) {
            RemoveFile(dir_.file(std::string("Movie") + ext));
        }
        for (const std::string& ext : c.present) {
            // The content is no subtitle at all, so the expected type can come only from the
            // extension.
            test::WriteFile(dir_.file("Movie" + ext), "1");
        }
        std::string found, type;
        runStep(movie, "0", [&](Form1& worker) {
            worker.thefilename = movie;
            findsubtitlefile(worker);
            found = worker.srtfile;
            type = worker.subtype;
        });
        // With no subtitle file the worker's path must be empty, not the folder joined to a bare
        // film name.
        EXPECT_EQ(found, c.used.empty() ? "" : dir_.file("Movie" + c.used));
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(SubtitleStepTest, TracksComeOutOfTheMkvAsCleanSrtOrScript) {
    // The first cue lies wholly inside the first second and must go; the second starts at exactly
    // 1 s and must stay. The comma in the third matters for ASS, where commas also separate the
    // fields of a Dialogue line.
    const std::string srt =
        "1\r\n00:00:00,000 --> 00:00:00,500\r\nToo early\r\n\r\n"
        "2\r\n00:00:01,000 --> 00:00:02,000\r\nFirst line\r\n\r\n"
        "3\r\n00:00:02,500 --> 00:00:03,000\r\nSecond, with a comma\r\n\r\n";
    test::WriteFile(dir_.file("in.srt"), srt);
    const std::string mkv = dir_.file("Film.mkv");
    // The same SRT goes in twice, stored once as SRT and once converted to ASS, so both tracks
    // carry the same cues.
    ASSERT_TRUE(test::Ffmpeg({"-f",       "lavfi",
                              "-i",       "testsrc=size=160x120:rate=25:duration=4",
                              "-i",       dir_.file("in.srt"),
                              "-i",       dir_.file("in.srt"),
                              "-map",     "0",
                              "-map",     "1",
                              "-map",     "2",
                              "-pix_fmt", "yuv420p",
                              "-c:v",     "libx264",
                              "-preset",  "ultrafast",
                              "-c:s:0",   "srt",
                              "-c:s:1",   "ass",
                              mkv}));
    // Matroska track numbers: video 1, the SRT 2, the ASS 3.
    const std::pair<std::string, std::string> tracks[] = {{"2", "text/utf8"}, {"3", "text/ass"}};
    for (const auto& [track, type] : tracks) {
        std::string srtfile, status, text, workdir;
        // Both start at the failing value, so a step that never ran cannot pass the checks below.
        bool ended = true, assLeft = true;
        runStep(mkv, "1", [&](Form1& worker) {
            worker.substream = track;
            worker.subtype = type;
            ended = !preparesubtitles(worker);
            srtfile = worker.srtfile;
            workdir = worker.workdir;
            // Read inside the step, because runStep then ends the job with the status "done".
            status = window_.queue().column(worker.listkey, colStatus);
            // Read while the job runs: its work folder goes when it ends.
            text = test::ReadFile(srtfile);
            assLeft = FileExists(worker.workdir + "/Film.ass");
        });
        ASSERT_FALSE(ended) << type;
        // The ASS track ends up under the .srt name too; only its content tells the two apart.
        EXPECT_EQ(srtfile, workdir + "/Film.srt");
        EXPECT_EQ(fs::path(workdir).parent_path(), dir_.file("temp"));
        EXPECT_EQ(status, type == "text/ass" ? "Fixing ASS" : "Fixing SRT");
        // The entry inside the first second is gone.
        EXPECT_EQ(text.find("Too early"), std::string::npos) << text;
        if (type == "text/ass") {
            // The script stays a script, styles and all, for the muxer draws it as it is.
            EXPECT_NE(text.find("[V4+ Styles]"), std::string::npos) << text;
            // ASS counts hundredths of a second, so 00:00:01,000 in the source reads 0:00:01.00
            // here.
            EXPECT_NE(text.find("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,First line"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(",0:00:02.50,0:00:03.00,Default,,0,0,0,,Second, with a comma"),
                      std::string::npos)
                << text;
        } else {
            // The rest renumbered from 1.
            EXPECT_NE(text.find("1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst line"),
                      std::string::npos)
                << text;
            // This cue was number 3 in the source and becomes 2 once the early one is dropped.
            EXPECT_NE(text.find("2\r\n00:00:02,500 --> 00:00:03,000\r\nSecond, with a comma"),
                      std::string::npos)
                << text;
        }
        // No Film.ass may remain beside Film.srt in the work folder, whichever track was taken.
        EXPECT_FALSE(assLeft);
    }
}

// The film holds a single video track, so track 7 cannot be extracted. The step ignores the result
// of preparesubtitles, and the test judges the failure by the job's final status and the emptied
// temp folder.
TEST_F(SubtitleStepTest, AMissingTrackEndsTheJobCleanly) {
    const std::string mkv = dir_.file("Film.mkv");
    ASSERT_TRUE(
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-pix_fmt",
                      "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", mkv}));
    std::string key;
    runStep(mkv, "2", [&](Form1& worker) {
        // Kept outside the step, since the status is looked up in the queue after the job has
        // ended.
        key = worker.listkey;
        worker.substream = "7";
        worker.subtype = "text/utf8";
        preparesubtitles(worker);
    });
    EXPECT_EQ(window_.queue().column(key, colStatus), "Error extracting from mkv!");
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

}  // namespace
}  // namespace korvane
