// Sources whose names come near the file system's 255-byte limit: every name the job derives
// from them (temp files, the muxer's output and parts, the final names) must either work or end
// the job with a clear status and nothing left behind.

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "converter/batch/headless_window.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

double Duration(const std::string& path) {
    const std::string text = test::Ffprobe({"-show_entries", "format=duration", path});
    return std::atof(text.substr(text.find('=') + 1).c_str());
}

// A stem of exactly `bytes` bytes, with a two-byte letter in it: the limit counts bytes.
std::string Stem(size_t bytes) {
    return "\xC3\xA9" + std::string(bytes - 2, 'f');
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(LongNames, EveryDerivedNameFitsOrTheJobSaysTheNameIsTooLong) {
    struct Case {
        std::string name;
        size_t stem;        // bytes of the source's name before ".mkv"
        std::string media;  // a shared film
        std::string split;  // column 6 as the job starts
        int vcodec;         // with transcode "Always" when reencode is set
        bool reencode;
        std::string status;
        std::string output;  // the one output's extension, "parts", or "" for none
    };
    const Case cases[] = {
        // The muxer's own NAME.mpg.ts passes the limit: it writes in a private folder.
        {"copied, 253 bytes", 249, "small.mkv", "0", 0, false, "Completed", ".mpg"},
        {"copied, 254 bytes", 250, "small.mkv", "0", 0, false, "Completed", ".mpg"},
        {"copied, 255 bytes", 251, "small.mkv", "0", 0, false, "Completed", ".mpg"},
        // The encoder's NAME.h264 and NAME.mux.avi are temp names cut to fit.
        {"x264, 255 bytes", 251, "small.mkv", "0", 2, true, "Completed", ".mpg"},
        {"XviD, 255 bytes", 251, "small.mkv", "0", 1, true, "Completed", ".avi"},
        // Parts whose final names fit, while NAME.mpg.split.N.ts would not.
        {"split, 246 bytes", 242, "film.mkv", "1024", 0, false, "Completed", "parts"},
        // NAME.part1.mpg and NAME.00.avi cannot exist: refused before any work.
        {"split, 253 bytes", 249, "film.mkv", "1024", 0, false, "Output file name too long", ""},
        {"XviD split, 255 bytes", 251, "film.mkv", "1024", 1, true, "Output file name too long",
         ""},
        // NAME.part1.mpg to NAME.part9.mpg fit, NAME.part10.mpg does not: known after the mux.
        {"ten parts, 249 bytes", 245, "big.mkv", "1024", 0, false, "Output file name too long", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* folder : {"src", "dest", "temp"}) {
            fs::create_directories(dir.file(folder));
        }
        const std::string media = test::MediaFile(c.media);
        const std::string stem = Stem(c.stem);
        const std::string source = dir.file("src/" + stem + ".mkv");
        fs::copy_file(media, source);

        JobSettings settings;
        settings.tempdir = dir.file("temp");
        settings.destdir = dir.file("dest");
        settings.vcodec = c.vcodec;
        settings.transcode = c.reencode ? 1 : 0;
        HeadlessWindow window(test::ToolsDir(), dir.file("temp"));
        const std::string key = *doaddfile(window.queue(), source, settings, false);
        window.queue().setColumn(key, colSplit, c.split);
        std::vector<std::string> statuses;
        window.queue().setObserver([&](int position, int col) {
            if (col == colStatus) {
                statuses.push_back(window.queue().column(position, colStatus));
            }
        });
        window.runQueue(0);

        EXPECT_EQ(window.queue().column(key, colStatus), c.status)
            << ::testing::PrintToString(statuses);
        const std::set<std::string> made = Listing(dir.file("dest"));
        if (c.output == "parts") {
            std::set<std::string> parts;
            std::string joined;
            for (size_t n = 1; n <= made.size(); ++n) {
                const std::string part = stem + ".part" + std::to_string(n) + ".mpg";
                parts.insert(part);
                joined += test::ReadFile(dir.file("dest/" + part));
            }
            EXPECT_EQ(made, parts);
            EXPECT_GE(made.size(), 2u);
            test::WriteFile(dir.file("joined.ts"), joined);
            EXPECT_NEAR(Duration(dir.file("joined.ts")), Duration(media), 0.3);
        } else if (!c.output.empty()) {
            EXPECT_EQ(made, std::set<std::string>{stem + c.output});
            EXPECT_NEAR(Duration(dir.file("dest/" + stem + c.output)), Duration(media), 0.3);
        } else {
            EXPECT_EQ(made, std::set<std::string>{}) << "left in the destination";
        }
        if (c.output.empty() && c.media != "big.mkv") {
            for (const char* work : {"Muxing", "Transcoding Video"}) {
                EXPECT_EQ(std::count(statuses.begin(), statuses.end(), work), 0) << work;
            }
        }
        EXPECT_TRUE(fs::is_empty(dir.file("temp")));
        EXPECT_TRUE(test::ReadFile(source) == test::ReadFile(media)) << "the source changed";
    }
}

}  // namespace
}  // namespace korvane
