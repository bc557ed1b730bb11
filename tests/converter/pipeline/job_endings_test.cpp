// How whole jobs end where a tool fails: each failure status with nothing left behind; an AVCHD
// job's clean end, the DTS patch at its common rate, the skip rule of RAR sources, and what the
// output check of a job says of a muxer's output the console would refuse or might not play.

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/queue/job_record.h"
#include "converter/queue/row_story.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"
#include "tests/tools/unrar/fixture_member.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class JobEndingTest : public ::testing::Test {
  protected:
    JobEndingTest() {
        for (const char* folder : {"src", "dest", "temp"}) {
            fs::create_directories(dir_.file(folder));
        }
        settings_.tempdir = dir_.file("temp");
        settings_.destdir = dir_.file("dest");
    }
    std::string copy(const std::string& media, const std::string& name) {
        const std::string to = dir_.file("src/" + name);
        fs::copy_file(test::MediaFile(media), to, fs::copy_options::overwrite_existing);
        return to;
    }
    // Runs one job with the given tool folder; its final status.
    std::string convert(const std::string& source, const std::string& tools,
                        const std::function<void(JobQueue&, const std::string&)>& adjust = {}) {
        HeadlessWindow window(tools, dir_.file("temp"));
        const std::string key = *doaddfile(window.queue(), source, settings_, false);
        if (adjust) {
            adjust(window.queue(), key);
        }
        statuses_.clear();
        window.queue().setObserver([&](int position, int col) {
            if (col == colStatus) {
                statuses_.push_back(window.queue().column(position, colStatus));
            }
        });
        window.runQueue(0);
        const JobRow& row = *window.queue().findByKey(key);
        // A clean end: a job that warned of anything (its output check's findings among them)
        // ends "Completed (*With Warnings)" or keeps the warning in its row.
        if (row.columns[colStatus] == "Completed") {
            EXPECT_TRUE(row.warnings.empty()) << ::testing::PrintToString(row.warnings);
        }
        return row.columns[colStatus];
    }
    bool saw(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    test::TempDir dir_;
    JobSettings settings_;
    std::vector<std::string> statuses_;
};

// An AVCHD job ends like any other: completed, its temp files gone, and nothing in the
// destination but the tree's folder.
TEST_F(JobEndingTest, AnAvchdJobCompletesAndLeavesOnlyItsTree) {
    struct Case {
        std::string name;
        int outputtype;
        std::string index;  // the tree's index file below the job's folder
    };
    const Case cases[] = {
        {"avchd", 1, "BDMV/index.bdmv"},
        {"avchd usb", 2, "AVCHD/BDMV/INDEX.BDM"},
    };
    for (const Case& c : cases) {
        settings_.outputtype = c.outputtype;
        const std::string source = copy("film.mkv", "film.mkv");
        EXPECT_EQ(convert(source, test::ToolsDir()), "Completed")
            << c.name << ": " << ::testing::PrintToString(statuses_);
        EXPECT_TRUE(saw("Muxing")) << c.name;
        EXPECT_TRUE(saw("Fix CLPI")) << c.name;
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << c.name;
        EXPECT_TRUE(fs::is_regular_file(dir_.file("dest/film/" + c.index))) << c.name;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_.file("dest"))) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"film"}) << c.name;
        fs::remove_all(dir_.file("dest/film"));
    }
}

TEST_F(JobEndingTest, AFailingToolEndsTheJobWithItsStatusAndRemovesWhatItMade) {
    const std::string tsmuxer = test::ToolsDir() + "/tsmuxer";
    struct Case {
        std::string tool, script;  // the stand-in for the tool
        std::string media;
        bool use448;
        std::string status;
    };
    const Case cases[] = {
        {"mediainfo", "exit 1", "film.mkv", false, "Error getting media info!"},
        {"tsmuxer", "exit 1", "film.mkv", false, "Error verifying mkv file!"},
        // Lists the source, then leaves an empty output behind: the job must remove it.
        {"tsmuxer", "[ $# -eq 1 ] && exec '" + tsmuxer + "' \"$@\"\n: > \"$2\"\nexit 1", "film.mkv",
         false, "Muxing Failed!"},
        {"aften", "cat > /dev/null\nexit 1", "ac3-640.mkv", true, "Error Encoding AC3"},
        {"dtsinpcm", "cat > /dev/null\nexit 1", "dts.mkv", false, "Error patching DTS"},
    };
    for (const Case& c : cases) {
        test::TempDir tools;
        settings_.use448 = c.use448;
        const std::string source = copy(c.media, "film.mkv");
        EXPECT_EQ(convert(source, test::ToolFolder(tools, {{c.tool, c.script}})), c.status)
            << c.tool << ": " << ::testing::PrintToString(statuses_);
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << c.status;
        EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << c.status;
        EXPECT_TRUE(test::ReadFile(source) == test::ReadFile(test::MediaFile(c.media)));
    }
}

// The job checks what its muxer wrote: a breach of what the job decided (a video the console
// refuses) fails it and leaves nothing; one it cannot mend ends it with warnings, told in the
// row and the log.
TEST_F(JobEndingTest, TheOutputCheckFailsOrWarnsOfWhatTheMuxerWrote) {
    const std::string tsmuxer = test::ToolsDir() + "/tsmuxer";
    const std::string tenbit = dir_.file("10bit.ts");
    const std::string sparse = dir_.file("sparse-pcr.ts");
    const std::vector<std::string> film = {
        "-f",      "lavfi",    "-i",   "testsrc2=size=320x240:rate=25:duration=3",
        "-f",      "lavfi",    "-i",   "sine=frequency=440:sample_rate=48000:duration=3",
        "-c:a",    "ac3",      "-c:v", "libx264",
        "-preset", "ultrafast"};
    std::vector<std::string> args = film;
    args.insert(args.end(), {"-profile:v", "high10", "-pix_fmt", "yuv420p10le", tenbit});
    ASSERT_TRUE(test::Ffmpeg(args));
    args = film;
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-pcr_period", "300", sparse});
    ASSERT_TRUE(test::Ffmpeg(args));
    // The listing is the real muxer's; the mux writes what the case says.
    const std::string listing = "[ $# -eq 1 ] && exec '" + tsmuxer + "' \"$@\"\n";
    struct Case {
        std::string name, mux;
        std::string status;   // the job's status: "Output check failed: ..." or "Completed..."
        std::string warning;  // for a job with warnings: what its row and log tell
    };
    const Case cases[] = {
        {"10-bit", listing + "cat '" + tenbit + "' > \"$2\"", "Output check failed: ", ""},
        {"sparse PCR", listing + "cat '" + sparse + "' > \"$2\"", "Completed (*With Warnings)",
         "film.mpg: no PCR for "},
    };
    for (const Case& c : cases) {
        test::TempDir tools;
        const std::string source = copy("film.mkv", "film.mkv");
        HeadlessWindow window(test::ToolFolder(tools, {{"tsmuxer", c.mux}}), dir_.file("temp"));
        const std::string key = *doaddfile(window.queue(), source, settings_, false);
        window.runQueue(0);
        const std::string status = window.queue().column(key, colStatus);
        EXPECT_EQ(status.substr(0, c.status.size()), c.status) << c.name << ": " << status;
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << c.name;
        const JobRow row = *window.queue().findByKey(key);
        if (c.warning.empty()) {
            EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << c.name;
            continue;
        }
        EXPECT_TRUE(FileExists(dir_.file("dest/film.mpg"))) << c.name;
        EXPECT_NE(RowStory(row).find("\nWarning: " + c.warning), std::string::npos)
            << c.name << ": " << RowStory(row);
        EXPECT_NE(test::ReadFile(row.log).find("warning: " + c.warning), std::string::npos)
            << c.name;
        fs::remove(dir_.file("dest/film.mpg"));
    }
}

TEST_F(JobEndingTest, DtsAtBothCommonRatesIsCarriedInPcm) {
    for (const char* media : {"dts768.mkv", "dts.mkv", "dts-disc.mkv"}) {
        const std::string source = copy(media, "film.mkv");
        ASSERT_EQ(convert(source, test::ToolsDir()), "Completed")
            << media << ": " << ::testing::PrintToString(statuses_);
        EXPECT_TRUE(saw("Patching DTS")) << media;
        const std::string output = dir_.file("dest/film.mpg");
        EXPECT_NE(test::Ffprobe({"-show_entries", "stream=codec_name", output})
                      .find("codec_name=pcm_bluray"),
                  std::string::npos)
            << media;
        // The PCM decodes as DTS: the bursts hold the track at its own rate.
        ASSERT_TRUE(test::Ffmpeg(
            {"-i", output, "-map", "0:a", "-c:a", "pcm_s16le", dir_.file("burst.wav")}));
        EXPECT_NE(test::Ffprobe({"-show_entries", "stream=codec_name", dir_.file("burst.wav")})
                      .find("codec_name=dts"),
                  std::string::npos)
            << media;
        fs::remove(output);
    }
}

TEST_F(JobEndingTest, TheJobItselfMarksEverySplitPartWithLpcmAudio) {
    // The muxer already writes the mark's bytes; this stand-in runs it and then spoils them in
    // every part, so only the job's own patch can put them back.
    const std::string script = "'" + test::ToolsDir() + "/tsmuxer' \"$@\" || exit $?\n" +
                               "[ $# -eq 1 ] && exit 0\n"
                               "for part in \"${2%.ts}\".split.*.ts; do\n"
                               "  printf 'ZZZZ' | dd of=\"$part\" bs=1 seek=4 conv=notrunc\n"
                               "  printf 'ZZZZ' | dd of=\"$part\" bs=1 seek=64 conv=notrunc\n"
                               "done 2>/dev/null\n";
    test::TempDir tools;
    const std::string source = copy("dts.mkv", "film.mkv");
    ASSERT_EQ(convert(source, test::ToolFolder(tools, {{"tsmuxer", script}}),
                      [](JobQueue& queue, const std::string& key) {
                          queue.setColumn(key, colSplit, "1024");
                      }),
              "Completed")
        << ::testing::PrintToString(statuses_);
    int parts = 0;
    for (int n = 1; FileExists(dir_.file("dest/film.part" + std::to_string(n) + ".mpg")); ++n) {
        const std::string head =
            test::ReadFile(dir_.file("dest/film.part" + std::to_string(n) + ".mpg")).substr(0, 68);
        EXPECT_EQ(head.substr(4, 4), std::string("\x00\x00\xB0\x11", 4)) << n;
        EXPECT_EQ(head.substr(64, 4), std::string(4, '\xFF')) << n;
        ++parts;
    }
    EXPECT_GE(parts, 2);
}

TEST_F(JobEndingTest, AnArchiveConvertedEarlierInOnePieceOrInPartsIsSkipped) {
    const std::string mkv = test::ReadFile(test::MediaFile("small.mkv"));
    test::WriteFile(dir_.file("src/film.rar"), test::StoredRar4({{"Film.mkv", mkv}})[0]);
    settings_.splitsize = 0;
    for (const char* earlier : {"Film.mpg", "Film.part1.mpg", "Film.00.mpg"}) {
        test::WriteFile(dir_.file("dest/") + earlier, "earlier output");
        const std::string status = convert(dir_.file("src/film.rar"), test::ToolsDir(),
                                           [](JobQueue& queue, const std::string& key) {
                                               queue.setColumn(key, colIgnoreConverted, "1");
                                           });
        EXPECT_EQ(status, "Skipped") << earlier << ": " << ::testing::PrintToString(statuses_);
        EXPECT_EQ(test::ReadFile(dir_.file("dest/") + earlier), "earlier output");
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << earlier;
        fs::remove(dir_.file("dest/") + earlier);
    }
    // Without an earlier output the same archive converts.
    EXPECT_EQ(convert(dir_.file("src/film.rar"), test::ToolsDir(),
                      [](JobQueue& queue, const std::string& key) {
                          queue.setColumn(key, colIgnoreConverted, "1");
                      }),
              "Completed");
}

}  // namespace
}  // namespace korvane
