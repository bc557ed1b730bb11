/*
 * Checks the functions that turn a tool's growing output, log or progress file into a value for
 * the progress bar. Most tests write such a file by hand, pass in the bar's current value and
 * compare the answer, where an empty optional means that the bar stays as it is. Some monitors
 * only ever raise the bar while others set it outright, so the current value matters as much as
 * the file. The last test runs a real process and lets the worker's timers do the reading.
 */
#include "converter/monitors/progress_monitors.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/batch/headless_window.h"
#include "converter/job/worker.h"
#include "converter/pipeline/pipeline.h"
#include "tests/support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Takes a double so that callers can pass a fraction of a size; the cast cuts it down, so 1966080
// * 0.255 = 501350.4 gives 501350 bytes.
std::string Bytes(double n) {
    return std::string(static_cast<size_t>(n), 'x');
}

// The monitors find their files from workdir, fileprefix and a suffix, so Write(".ac3") creates
// the film.ac3 they look for. The output lies in out/, which a test can empty without touching the
// work files.
class MonitorTest : public ::testing::Test {
  protected:
    MonitorTest() {
        job_.workdir = dir_.path();
        job_.fileprefix = "film";
        job_.destfilename = dir_.file("out/film.mpg");
        job_.muxfileext = "mpg";
        fs::create_directories(dir_.file("out"));
    }
    void Write(const std::string& suffix, const std::string& bytes) {
        test::WriteFile(dir_.file("film" + suffix), bytes);
    }

    test::TempDir dir_;
    JobState job_;
};

using Value = std::optional<int>;

// The growing-file monitors, tick by tick as their file grows: raise only, capped at 100.
TEST_F(MonitorTest, GrowingFilesRaiseTheBarAndNeverPassOneHundred) {
    // At 640 kbit/s, 10 seconds take 640 * 1000 / 8 * 10 = 800000 bytes. The PCM figure comes to
    // 196608 bytes a second for the two channels.
    job_.movielength = 10;
    job_.ac3bitrate = 640;  // expected 800000 bytes
    job_.audchannels = 2;   // expected 1966080 bytes
    struct Case {
        Monitor monitor;
        const char* suffix;
        double expected;
    };
    for (const Case& k : {Case{Monitor::ac3progress, ".ac3", 800000},
                          Case{Monitor::pcmprogress, ".lpcm", 1966080}}) {
        SCOPED_TRACE(k.suffix);
        fs::remove(dir_.file(std::string("film") + k.suffix));
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 0), Value{});  // no file yet
        Write(k.suffix, "");
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 0), Value{});  // 0 is no raise
        // 25.5 percent of the expected size has to give 25: the fraction is cut off, not rounded.
        // The 99.9 percent step below gives 99 for the same reason.
        Write(k.suffix, Bytes(k.expected * 0.255));
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 0), Value{25});
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 25), Value{});
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 40), Value{});  // never lowers
        Write(k.suffix, Bytes(k.expected * 0.999));
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 25), Value{99});
        Write(k.suffix, Bytes(k.expected * 1.5));
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 99), Value{100});
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", 100), Value{});
    }
    // A film of unknown length computes nothing.
    job_.movielength = 0;
    // The files from the loop are still there at one and a half times their expected size, so the
    // empty answers come from the length of 0 and not from a missing file.
    EXPECT_EQ(ac3progress(job_, 0), Value{});
    EXPECT_EQ(pcmprogress(job_, 0), Value{});
}

TEST_F(MonitorTest, RarExtractionSetsTheBarEvenBackwards) {
    job_.unrarfilename = "inner.mkv";
    job_.unrarfilesize = 1000;
    EXPECT_EQ(rarprogress(job_, 50), Value{});
    test::WriteFile(dir_.file("inner.mkv"), Bytes(300));
    // 300 of 1000 bytes is 30, and it is returned although the bar stands at 50; the growing-file
    // monitors would return nothing here.
    EXPECT_EQ(rarprogress(job_, 50), Value{30});  // set: lower than the bar
    test::WriteFile(dir_.file("inner.mkv"), Bytes(2000));
    EXPECT_EQ(rarprogress(job_, 0), Value{100});
    // The extracted file still exists, so it is the unknown size that yields no value.
    job_.unrarfilesize = 0;
    EXPECT_EQ(rarprogress(job_, 0), Value{});
}

TEST_F(MonitorTest, OutputMonitorMeasuresOneFileOrItsNumberedParts) {
    job_.finalsize = 1000;
    struct Case {
        const char* split;
        const char* files;  // "name:size name:size"
        int current;
        Value expected;
    };
    // A split that is zero, negative or not a number means one output file. Otherwise the sizes of
    // the parts are added up: 600 + 150 of 1000 is 75, and neither the plain film.mpg nor a part
    // beyond number 1 counts.
    const Case cases[] = {
        {"0", "film.mpg:400", 0, 40},
        {"-2048", "film.mpg:400 film.00.mpg:900", 0, 40},
        {"abc", "film.mpg:400", 0, 40},
        {"0", "film.mpg:400", 60, {}},     // raise only below 100
        {"0", "film.mpg:1500", 100, 100},  // above 100 is set as 100
        {"0", "", 0, {}},
        // 1 KiB parts of a 1000-byte result: one part, numbered 0 to 1 inclusive.
        {"1", "film.00.mpg:600 film.01.mpg:150 film.mpg:999", 0, 75},
        {"1", "film.00.mpg:600 film.01.mpg:150 film.02.mpg:200", 0, 75},
        {"1", "film.00.mpg:600 film.03.mpg:500", 0, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.split) + " / " + k.files);
        // Parts left from the case before would be added in: film.01.mpg with its 150 bytes would
        // turn the last case's 60 into 75.
        fs::remove_all(dir_.file("out"));
        fs::create_directories(dir_.file("out"));
        std::istringstream files(k.files);
        std::string entry;
        // Splits the list at spaces, so an empty text writes no file at all and leaves the monitor
        // without an output to measure.
        while (files >> entry) {
            const auto colon = entry.find(':');
            test::WriteFile(dir_.file("out/" + entry.substr(0, colon)),
                            Bytes(std::stod(entry.substr(colon + 1))));
        }
        EXPECT_EQ(vdprogress(job_, k.split, k.current), k.expected);
    }
    job_.finalsize = 0;
    EXPECT_EQ(vdprogress(job_, "0", 0), Value{});
}

// The run-log monitors read a tail that stops before the log's last byte.
TEST_F(MonitorTest, RunLogTailsGiveTheEncoderMuxerAndExtractorProgress) {
    // Long enough to lift a log over the encoder monitor's limit of 150 bytes and the multiplexer
    // monitor's 16; the cases without it test those limits.
    const std::string pad(200, '.');
    struct Case {
        Monitor monitor;
        std::string log;
        int current;
        Value expected;
    };
    // The x that ends the encoder logs stands in for the last byte, which is not read, so that the
    // carriage return before it is. The log with zero bytes gives its length, 14 + 3 = 17, because
    // a string built from a plain literal would end at the first zero.
    const Case cases[] = {
        // encoder status lines, split at carriage returns; the last one wins
        {Monitor::meprogress,
         pad + "\rPos: 10.0s 240f (36%) 20fps\rPos: 10.5s 252f (37%) 21fps\r"
               "x",
         0, 37},
        {Monitor::meprogress, pad + "\rPos: 10.5s 252f ( 7%) 21fps\rx", 0, 7},
        {Monitor::meprogress, pad + "\rPos: 10.5s 252f (37%) 21fps\rx", 50, {}},
        {Monitor::meprogress, "Pos: 1.0s 24f (99%)\rx", 0, {}},  // 150 bytes or fewer
        {Monitor::meprogress, pad + "\rFrame 252 (37 fps)\rx", 0, {}},
        // the multiplexer's "N.N% complete" raises; its closing report sets 100
        {Monitor::tsprogress, pad + "\n45.7% complete\n", 0, 45},
        {Monitor::tsprogress, pad + "\n45.7% complete\n", 50, {}},
        {Monitor::tsprogress, pad + "\r\n5.0% complete\r\n", 0, 5},
        {Monitor::tsprogress, pad + "\n44.0% complete\n100.0% complete\n", 60, 100},
        {Monitor::tsprogress, pad + "\n12.0% complete\n13.0% complete\n", 0, 13},
        {Monitor::tsprogress, pad + "\nMuxing time: 3 sec\n", 80, 100},
        {Monitor::tsprogress, pad + "\nMuxing time: 3 sec\n", 100, 100},
        {Monitor::tsprogress, pad + "\nsomething else\n", 0, {}},
        {Monitor::tsprogress, "9% complete\n", 0, {}},  // 16 bytes or fewer
        // the extractor's trailing percentage is set, even lower than the bar
        {Monitor::xprogress, "Progress: 42%\n", 80, 42},
        {Monitor::xprogress, "Progress: 7%  \n", 0, 7},
        {Monitor::xprogress, std::string("Progress: 100%\0\0\n", 17), 0, 100},
        {Monitor::xprogress, "Progress: 1234%\n", 0, {}},
        {Monitor::xprogress, "Progress: done\n", 0, {}},
        {Monitor::xprogress, "42%", 0, {}},  // the final byte is never read
    };
    for (const Case& k : cases) {
        // Shows just the last 40 characters, as the padding in front is the same in most cases.
        SCOPED_TRACE(k.log.substr(k.log.size() > 40 ? k.log.size() - 40 : 0));
        Write(".dos.txt", k.log);
        EXPECT_EQ(ProgressTick(k.monitor, job_, "", k.current), k.expected);
    }
    // All three monitors read this one log, and without it each must leave the bar alone.
    fs::remove(dir_.file("film.dos.txt"));
    EXPECT_EQ(meprogress(job_, 0), Value{});
    EXPECT_EQ(tsprogress(job_, 0), Value{});
    EXPECT_EQ(xprogress(job_, 0), Value{});
}

TEST_F(MonitorTest, JoinerProgressFileRaisesUpToItsLastEntry) {
    struct Case {
        const char* text;
        int current;
        Value expected;
    };
    // Only the last entry counts, and only if it is a plain number above the bar. An entry of 100
    // gives nothing even with the bar at 0.
    const Case cases[] = {
        {" 1 2 3", 0, 3}, {" 1 2 45", 10, 45}, {" 1 2 45", 45, {}}, {" 98 99 100", 0, {}},
        {" 5", 0, 5},     {"", 0, {}},         {" 0", 0, {}},       {" 7x", 0, {}},
    };
    for (const Case& k : cases) {
        Write(".m2split.txt", k.text);
        EXPECT_EQ(m2splitprogress(job_, k.current), k.expected) << k.text;
    }
}

// The monitors reach the bar through the worker's timers while a real tool writes its log.
TEST(MonitorsInAJob, TheMuxerLogDrivesTheBarWhileTheToolRuns) {
    test::TempDir dir;
    HeadlessWindow window("/unused", dir.path());
    std::vector<int> shown;
    window.onProgress = [&](int value) { shown.push_back(value); };
    // The worker is built directly and not by the queue, so the folder and prefix that name its
    // log have to be set by hand.
    Form1 worker(window, ConverterStages());
    worker.workdir = dir.path();
    worker.fileprefix = "rec";
    int ticks = 0;
    worker.monitorTickHook = [&](Monitor) { ++ticks; };
    // Has to come before ExecuteDos, which returns only when the tool is done; the ticks happen
    // during that call.
    worker.monitors().enable(Monitor::tsprogress);
    // Brings the log over the 16 bytes the monitor asks for from the first percentage on.
    const std::string pad(40, ' ');
    // The pauses leave time for a tick after each output. Without them the next line could arrive
    // first, and a value would be missing from shown.
    worker.ExecuteDos(
        {test::TestBinDir() + "/fake_tool", "out:" + pad + "\n12.5% complete\n", "sleep:800",
         "out:47.0% complete\n", "sleep:800", "out:Muxing time: 3 sec\n", "sleep:800"},
        false);
    // 12.5 is cut to 12, and the closing report sets 100 without a percentage of its own. There
    // are at least four ticks but only three values, so a tick with nothing new does not reach
    // onProgress.
    EXPECT_EQ(shown, (std::vector<int>{12, 47, 100}));
    EXPECT_GE(ticks, 4);
}

}  // namespace
}  // namespace korvane
