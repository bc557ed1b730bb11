// The XviD copy into the destination, whole or in parts, fails its step when a tool dies under
// it: nothing cut short passes for the film.

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/batch/headless_window.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(XvidFailures, AToolThatDiesInTheCopyOrTheSplitFailsTheStep) {
    // Each stand-in does the real work and dies of a signal nobody sent it, only in the runs
    // of the XviD stage: the copies ("-ovc copy") and the analyser's look at the encoder's AVI.
    const std::string mencoder = "REAL='" + test::ToolsDir() +
                                 "/mencoder'\n"
                                 "case \" $* \" in *' -ovc copy '*) \"$REAL\" \"$@\"; "
                                 "kill -SEGV $$;; esac\nexec \"$REAL\" \"$@\"";
    const std::string mediainfo = "REAL='" + test::ToolsDir() +
                                  "/mediainfo'\n"
                                  "case \"$*\" in *.mux.avi) \"$REAL\" \"$@\" | head -c 300; "
                                  "kill -SEGV $$;; esac\nexec \"$REAL\" \"$@\"";
    struct Case {
        std::string name, tool, script;
        std::string media;  // "big.mkv" is larger than the split size
        std::string split;  // column 6: "11264" cuts the film into parts of 760 KiB
        std::string status;
    };
    const Case cases[] = {
        {"the copy's writer dies", "mencoder", mencoder, "small.mkv", "0", "Muxing Failed!"},
        {"a part's writer dies", "mencoder", mencoder, "big.mkv", "11264", "Splitting Failed!"},
        // A half report has no duration: the split would stop after its first part.
        {"the analyser dies on the encoder's AVI", "mediainfo", mediainfo, "big.mkv", "11264",
         "Splitting Failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const char* folder : {"src", "dest", "temp"}) {
            fs::create_directories(dir.file(folder));
        }
        const std::string source = dir.file("src/film.mkv");
        fs::copy_file(test::MediaFile(c.media), source);
        JobSettings settings;
        settings.tempdir = dir.file("temp");
        settings.destdir = dir.file("dest");
        settings.vcodec = 1;     // XviD
        settings.transcode = 1;  // Always
        test::TempDir tools;
        HeadlessWindow window(test::ToolFolder(tools, {{c.tool, c.script}}), dir.file("temp"));
        const std::string key = *doaddfile(window.queue(), source, settings, false);
        window.queue().setColumn(key, colSplit, c.split);
        window.runQueue(0);

        EXPECT_EQ(window.queue().column(key, colStatus), c.status);
        EXPECT_TRUE(fs::is_empty(dir.file("dest"))) << "output left";
        EXPECT_TRUE(fs::is_empty(dir.file("temp"))) << "temp files left";
        EXPECT_TRUE(test::ReadFile(source) == test::ReadFile(test::MediaFile(c.media)));
    }
}

}  // namespace
}  // namespace korvane
