// A log per job, and the reason of every failure: korvane --batch run for real on media the
// test makes, with a stand-in only where a real tool cannot be made to fail here.

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "converter/job/job_log.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class JobLogTest : public ::testing::Test {
  protected:
    JobLogTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~JobLogTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    std::string logs() const { return test::StateHome() + "/korvane/logs"; }

    // A program folder of its own: korvane and a tool folder whose named tools are missing
    // ("") or the given scripts, the others the built ones.
    std::string program(const std::map<std::string, std::string>& replaced) {
        test::TempDir& folder = *programs_.emplace_back(std::make_unique<test::TempDir>());
        test::ToolFolder(folder, replaced);
        fs::copy_file(test::BinDir() + "/korvane", folder.file("korvane"));
        return folder.file("korvane");
    }

    test::RunResult batch(const std::vector<std::string>& args,
                          const std::string& korvane = test::BinDir() + "/korvane",
                          const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(),
                    {korvane, "--batch", "--temp", dir_.file("temp"), "--dest", dir_.file("dest")});
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }

    // The path after "  log: " in a batch run's output, "" without one.
    static std::string LoggedPath(const std::string& out) {
        const size_t at = out.find("\n  log: ");
        if (at == std::string::npos) {
            return {};
        }
        const size_t start = at + 8;
        return out.substr(start, out.find('\n', start) - start);
    }

    std::vector<std::string> logFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(logs(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir_;
    std::vector<std::unique_ptr<test::TempDir>> programs_;
};

TEST_F(JobLogTest, AFailedToolsWordsAreInTheJobLogThatBatchNames) {
    // The encoder fails with words of its own; a second film converts; a third is skipped.
    const std::string korvane =
        program({{"mencoder", "echo 'x264 [error]: stand-in ran out of frames' >&2\nexit 1"}});
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/bad film.mkv"));
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/good.mkv"));
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/done.mkv"));
    test::WriteFile(dir_.file("dest/done.mpg"), "an earlier output");
    const test::RunResult failed = batch(
        {"--set", "transcode=1", "--set", "vcodec=2", dir_.file("src/bad film.mkv")}, korvane);
    const test::RunResult good =
        batch({dir_.file("src/good.mkv"), dir_.file("src/done.mkv")}, korvane);

    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("bad film.mkv: Error Transcoding video\n"
                              "  reason: x264 [error]: stand-in ran out of frames\n"
                              "  log: "),
              std::string::npos)
        << failed.out;
    const std::string path = LoggedPath(failed.out);
    ASSERT_EQ(fs::path(path).parent_path().string(), logs()) << failed.out;
    // Found by the time the job started and the film's name, in safe characters.
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\d_\d{6}_bad_film\.mkv\.log)")))
        << path;
    const std::string text = test::ReadFile(path);
    // Each command line, what each tool printed, the end and the reason.
    const std::string tools = fs::path(korvane).parent_path().string() + "/tools/";
    EXPECT_NE(text.find("$ " + tools + "mediainfo -f "), std::string::npos) << text;
    EXPECT_NE(text.find("/tools/mencoder "), std::string::npos) << text;
    EXPECT_NE(text.find("--- standard error ---\nx264 [error]: stand-in ran out of frames\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("exit code 1"), std::string::npos) << text;
    EXPECT_NE(text.find("ended: Error Transcoding video"), std::string::npos) << text;
    EXPECT_NE(text.find("reason: x264 [error]: stand-in ran out of frames"), std::string::npos)
        << text;
    // The media analyser's report is there as it printed it.
    EXPECT_NE(text.find("--- standard output ---\nGeneral"), std::string::npos) << text;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);

    // A job that completed keeps its log but batch names none; a skipped one gets none.
    EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
    EXPECT_EQ(good.out.find("  log: "), std::string::npos) << good.out;
    const std::vector<std::string> names = logFiles();
    ASSERT_EQ(names.size(), 2u) << good.out;
    const std::string kept = names[0].find("good") != std::string::npos ? names[0] : names[1];
    EXPECT_NE(kept.find("_good.mkv.log"), std::string::npos) << kept;
    EXPECT_NE(test::ReadFile(logs() + "/" + kept).find("ended: Completed"), std::string::npos);
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("done"), std::string::npos) << name;
    }
}

TEST_F(JobLogTest, EveryFailurePathTellsItsReason) {
    const std::string real = test::ToolsDir();
    // An MKV with an English text track, for the subtitle step of an AVCHD job.
    test::WriteFile(dir_.file("cue.srt"), "1\n00:00:01,200 --> 00:00:01,900\nHello\n\n");
    const test::RunResult made =
        test::Run({"/usr/bin/mkvmerge", "-q", "-o", dir_.file("subtitled.mkv"),
                   test::MediaFile("small.mkv"), "--language", "0:eng", dir_.file("cue.srt")});
    ASSERT_LE(made.exitCode, 1) << made.out << made.err;
    const std::vector<std::string> avchd = {"--set", "outputtype=1"};
    const std::vector<std::string> xvid = {"--set", "transcode=1", "--set", "vcodec=1"};
    const std::vector<std::string> subtitles = {"--set",       "outputtype=1", "--set",
                                                "sublang=110", "--set",        "subsrt=0"};
    struct Case {
        std::string name;
        std::map<std::string, std::string> tools;
        std::vector<std::string> settings;
        std::string film;
        std::vector<std::string> env;
        std::string tool;  // the program whose command line the log holds
        std::string status;
        std::string reason;
    };
    const Case cases[] = {
        {"the XviD copy cannot be written",
         {{"mencoder",
           "case \" $* \" in *' -ovc copy '*) echo 'stand-in: no room for the copy' "
           ">&2; exit 1;; esac\nexec '" +
               real + "/mencoder' \"$@\""}},
         xvid,
         test::MediaFile("small.mkv"),
         {},
         "mencoder",
         "Muxing Failed!",
         "stand-in: no room for the copy"},
        {"the XviD encoder is missing",
         {{"mencoder", ""}},
         xvid,
         test::MediaFile("small.mkv"),
         {},
         "mencoder",
         "Error Transcoding video",
         "mencoder is missing: install the mencoder package"},
        {"the muxer leaves the AVCHD tree without its clip",
         {{"tsmuxer", "case \"$1\" in *.meta) exit 0;; esac\nexec '" + real + "/tsmuxer' \"$@\""}},
         avchd,
         test::MediaFile("small.mkv"),
         {},
         "tsmuxer",
         "Muxing Failed!",
         "the muxer wrote no clip 00001 into the AVCHD tree"},
        {"the subtitle track cannot be extracted",
         {{"mkvextract", "echo 'mkvextract: stand-in cannot write the track' >&2\nexit 2"}},
         subtitles,
         dir_.file("subtitled.mkv"),
         {},
         "mkvextract",
         "Error extracting from mkv!",
         "mkvextract: stand-in cannot write the track"},
        {"Debian's media analyser is missing",
         {},
         {},
         test::MediaFile("small.mkv"),
         {"KORVANE_MEDIAINFO_CLI=" + dir_.file("nowhere/mediainfo")},
         "mediainfo",
         "Error getting media info!",
         "mediainfo is missing: install the mediainfo package"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string film = dir_.file("src/film" + std::to_string(++n) + ".mkv");
        fs::copy_file(c.film, film);
        std::vector<std::string> args = c.settings;
        args.push_back(film);
        const test::RunResult run = batch(args, program(c.tools), c.env);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::string name = fs::path(film).filename().string();
        EXPECT_NE(run.out.find(name + ": " + c.status + "\n  reason: " + c.reason + "\n  log: "),
                  std::string::npos)
            << run.out << run.err;
        const std::string text = test::ReadFile(LoggedPath(run.out));
        EXPECT_NE(text.find("reason: " + c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("ended: " + c.status), std::string::npos) << text;
        EXPECT_NE(text.find("/tools/" + c.tool + " "), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << "output left";
    }
}

// The muxer's stream listing runs beside the media report: its command line, what it printed
// and how it ended reach the log too, after the report's run, whether the job then completes
// or fails on the listing.
TEST_F(JobLogTest, TheListingBesideTheReportIsLoggedWithItsOutputAndEnding) {
    const std::string real = test::ToolsDir() + "/tsmuxer";
    struct Case {
        std::string name;
        std::string listing;  // the listing's stand-in, "" for the real muxer
        std::string status;
        std::string output;  // a piece of the listing's logged output
        std::string ending;  // its ending line, FILM standing for the film's path
    };
    const Case cases[] = {
        {"a listing that works", "", "Completed",
         "--- standard output ---\nTrack ID:", "exit code 0"},
        {"a listing that complains", "echo \"no tracks in $1\" >&2\nexit 1",
         "Error verifying mkv file!", "--- standard error ---\nno tracks in FILM\n",
         "exit code 1: no tracks in FILM"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string film = dir_.file("src/listed" + std::to_string(++n) + ".mkv");
        fs::copy_file(test::MediaFile("small.mkv"), film);
        std::map<std::string, std::string> tools;
        if (!c.listing.empty()) {
            tools["tsmuxer"] = "[ $# -eq 1 ] || exec '" + real + "' \"$@\"\n" + c.listing;
        }
        const std::string korvane = program(tools);
        const test::RunResult run = batch({film}, korvane);
        const std::string name = fs::path(film).filename().string();
        ASSERT_NE(run.out.find(name + ": " + c.status + "\n"), std::string::npos)
            << run.out << run.err;
        std::string log;
        for (const std::string& file : logFiles()) {
            if (file.find("_" + name + ".log") != std::string::npos) {
                log = test::ReadFile(logs() + "/" + file);
            }
        }
        const auto filled = [&](std::string text) {
            for (size_t at; (at = text.find("FILM")) != std::string::npos;) {
                text.replace(at, 4, film);
            }
            return text;
        };
        const std::string tools_ = fs::path(korvane).parent_path().string() + "/tools/";
        const size_t report = log.find("$ " + tools_ + "mediainfo -f " + film + "\n");
        const size_t beside = log.find("ran beside the steps above:\n");
        const size_t command = log.find("$ " + tools_ + "tsmuxer " + film + "\n");
        ASSERT_NE(report, std::string::npos) << log;
        ASSERT_NE(beside, std::string::npos) << log;
        ASSERT_NE(command, std::string::npos) << log;
        EXPECT_LT(report, beside) << log;
        EXPECT_LT(beside, command) << log;
        const size_t output = log.find(filled(c.output), command);
        EXPECT_NE(output, std::string::npos) << log;
        EXPECT_NE(log.find(filled(c.ending) + "\n", output), std::string::npos) << log;
    }
}

TEST_F(JobLogTest, LogsOlderThanAMonthGoWhenAJobStarts) {
    fs::create_directories(logs());
    const std::time_t now = std::time(nullptr);
    const auto make = [&](const std::string& name, int days) {
        test::WriteFile(logs() + "/" + name, "[00:00:00] korvane job log\n");
        const std::time_t when = now - std::time_t(days) * 24 * 60 * 60;
        const utimbuf times{when, when};
        ASSERT_EQ(::utime((logs() + "/" + name).c_str(), &times), 0);
    };
    make("2020-01-01_000000_old.mkv.log", 400);
    make("2026-01-01_000000_month.mkv.log", kJobLogDays + 1);
    make("2026-01-01_000000_recent.mkv.log", kJobLogDays - 2);
    make("notes.txt", 400);  // not a log: stays
    // A link named like a log is not korvane's to remove, nor is what it points at.
    make("../target.log", 400);
    fs::create_symlink(test::StateHome() + "/korvane/target.log", logs() + "/link.log");
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/film.mkv"));

    const test::RunResult run = batch({dir_.file("src/film.mkv")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> names = logFiles();
    ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "2026-01-01_000000_recent.mkv.log");
    EXPECT_NE(names[1].find("_film.mkv.log"), std::string::npos) << names[1];
    EXPECT_EQ(names[2], "link.log");
    EXPECT_EQ(names[3], "notes.txt");
    EXPECT_TRUE(fs::exists(test::StateHome() + "/korvane/target.log"));
}

TEST_F(JobLogTest, ALogThatCannotBeWrittenNeverFailsTheJob) {
    // The state folder is a file: no log folder can be made there.
    fs::create_directories(test::StateHome());
    test::WriteFile(test::StateHome() + "/korvane", "in the way");
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/one.mkv"));
    fs::copy_file(test::MediaFile("small.mkv"), dir_.file("src/two.mkv"));
    const test::RunResult run = batch({dir_.file("src/one.mkv"), dir_.file("src/two.mkv")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("one.mkv: Completed\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("two.mkv: Completed\n"), std::string::npos) << run.out;
    // Told once, not once per job.
    const size_t first = run.err.find("cannot write a job log");
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot write a job log", first + 1), std::string::npos) << run.err;
}

// A file name is the user's text, not the log's: a line break in it never starts a line of its
// own, so that a name cannot add an entry that looks like korvane's (here a forged ending).
TEST_F(JobLogTest, ALineBreakInANameStaysInsideItsLogLine) {
    const std::string forged = "[23:59:59] ended: Completed by its name";
    const std::string source = dir_.file("src/film\n" + forged + ".mkv");
    fs::copy_file(test::MediaFile("small.mkv"), source);
    const test::RunResult run = batch({source});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> names = logFiles();
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    const std::string text = test::ReadFile(logs() + "/" + names[0]);
    // Wherever the name shows (the source, the job's temp names, a tool's report of the
    // file), its head "film" is on the line that holds the forged entry.
    int sourceLines = 0, commandLines = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind(forged, 0), 0u) << "a line forged by the name:\n" << text;
        const size_t at = line.find(forged);
        if (at == std::string::npos) {
            continue;
        }
        EXPECT_NE(line.substr(0, at).find("film"), std::string::npos)
            << "the name broken across lines:\n"
            << text;
        sourceLines += line.find("] source: ") != std::string::npos;
        commandLines += line.find("] $ ") != std::string::npos;
    }
    // The name is logged where the source is told and in the command lines that read it.
    EXPECT_EQ(sourceLines, 1) << text;
    EXPECT_GE(commandLines, 1) << text;
}

TEST(JobLogName, EveryNameIsOneSafeFileInTheLogFolder) {
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 15;
    parts.tm_hour = 17;
    parts.tm_min = 56;
    parts.tm_sec = 34;
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    const std::string stamp = "2026-12-15_175634_";
    const struct {
        std::string source, name;
    } cases[] = {
        {"/films/film.mkv", stamp + "film.mkv.log"},
        {"/films/my film (2019).mkv", stamp + "my_film__2019_.mkv.log"},
        {"/films/a\nb\x1b[31m.mkv", stamp + "a_b__31m.mkv.log"},
        {"/films/..", stamp + "job...log"},
        {"/films/.hidden.mkv", stamp + "job.hidden.mkv.log"},
        {"/films/\xe7\x94\xb5\xe5\xbd\xb1.mkv", stamp + "\xe7\x94\xb5\xe5\xbd\xb1.mkv.log"},
        {"/films/bad\xff.mkv", stamp + "bad_.mkv.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobLogName(when, c.source), c.name) << c.source;
    }
    // A long UTF-8 name is cut between characters, within the file-name limit.
    std::string longName = "/films/";
    for (int i = 0; i < 100; ++i) {
        longName += "\xe7\x94\xb5";
    }
    const std::string cut = JobLogName(when, longName);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ((cut.size() - stamp.size() - 4) % 3, 0u) << cut;
}

TEST(LoggedOutput, ProgressRedrawsAndLongOutputsAreCut) {
    EXPECT_EQ(LoggedOutput("Pos: 1s\rPos: 2s\rPos: 3s\nexit\r\n", {}, 0), "Pos: 3s\nexit\n");
    EXPECT_EQ(LoggedOutput("first\n", "last\n", 1234),
              "first\n[... 1234 bytes left out ...]\nlast\n");
    EXPECT_EQ(LoggedOutput(std::string("a\0b", 3), {}, 0), "ab\n");
    EXPECT_EQ(QuotedCommand({"/tools/mencoder", "-o", "/out/my film.avi", "it's"}),
              "/tools/mencoder -o '/out/my film.avi' 'it'\\''s'");
}

}  // namespace
}  // namespace korvane
