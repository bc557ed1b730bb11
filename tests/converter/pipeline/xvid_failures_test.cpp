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
    // A copy that fails with words of its own, in the whole copy and in the parts.
    const std::string saying = "REAL='" + test::ToolsDir() +
                               "/mencoder'\n"
                               "case \" $* \" in *' -ovc copy '*) "
                               "echo 'stand-in: the copy has no room' >&2; exit 1;; esac\n"
                               "exec \"$REAL\" \"$@\"";
    struct Case {
        std::string name, tool, script;
        std::string media;  // "big.mkv" is larger than the split size
        std::string split;  // column 6: "11264" cuts the film into parts of 760 KiB
        std::string status;
        std::string reason;  // beside the status in the row, and in the job's log
    };
    const std::string segv = "ended by signal 11 (SIGSEGV)";
    const Case cases[] = {
        {"the copy's writer dies", "mencoder", mencoder, "small.mkv", "0", "Muxing Failed!", segv},
        {"a part's writer dies", "mencoder", mencoder, "big.mkv", "11264", "Splitting Failed!",
         segv},
        // A half report has no duration: the split would stop after its first part.
        {"the analyser dies on the encoder's AVI", "mediainfo", mediainfo, "big.mkv", "11264",
         "Splitting Failed!", segv},
        {"the copy fails", "mencoder", saying, "small.mkv", "0", "Muxing Failed!",
         "stand-in: the copy has no room"},
        {"a part fails", "mencoder", saying, "big.mkv", "11264", "Splitting Failed!",
         "stand-in: the copy has no room"},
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
        const JobRow* row = window.queue().findByKey(key);
        EXPECT_EQ(row->reason, c.reason);
        const std::string log = test::ReadFile(row->log);
        EXPECT_NE(log.find("reason: " + c.reason), std::string::npos) << log;
        EXPECT_NE(log.find("ended: " + c.status), std::string::npos) << log;
        EXPECT_TRUE(fs::is_empty(dir.file("dest"))) << "output left";
        EXPECT_TRUE(fs::is_empty(dir.file("temp"))) << "temp files left";
        EXPECT_TRUE(test::ReadFile(source) == test::ReadFile(test::MediaFile(c.media)));
    }
}

}  // namespace
}  // namespace korvane
