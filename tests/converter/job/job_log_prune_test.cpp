// Pruning the job logs removes korvane's old logs only: a file of the user's in the logs folder,
// whatever its name or age, and a folder the logs folder links to, stay as they are.

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "converter/job/job_log.h"
#include "file_snapshot.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The first line, up to and including its line break, is what marks a log; the case cut off after
// "korvane job" must not pass for one.
constexpr const char* kLogStart = "[12:00:00] korvane job log\n[12:00:00] source: /films/a.mkv\n";

// Sets access and modification time alike. Call it after the file is written, because writing
// moves the modification time back to now.
void Age(const std::string& path, int days) {
    const std::time_t when = std::time(nullptr) - std::time_t(days) * 24 * 60 * 60;
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// The cut-off passed to PruneJobLogs: files last modified before it count as old.
std::time_t MonthAgo() {
    return std::time(nullptr) - std::time_t(kJobLogDays) * 24 * 60 * 60;
}

TEST(PruneJobLogs, RemovesOnlyOldFilesWithALogsNameAndFirstLine) {
    test::TempDir dir;
    const std::string logs = dir.file("korvane/logs");
    fs::create_directories(logs);
    // The target of the symlink made below. It is old and starts like a log, so a prune that
    // judged the link by its target would take it for one.
    test::WriteFile(dir.file("elsewhere.log"), kLogStart);
    Age(dir.file("elsewhere.log"), 400);
    // Each kept row fails just one test: age, first line or name. The two rows around kJobLogDays
    // stay a day or more away from the limit, so the run time of the test cannot tip them over.
    const struct {
        std::string name, text;
        int days;
        bool kept;
    } files[] = {
        {"2020-01-01_000000_old.mkv.log", kLogStart, 400, false},
        {"2026-01-01_000000_month.mkv.log", kLogStart, kJobLogDays + 1, false},
        {"2026-01-01_000000_recent.mkv.log", kLogStart, kJobLogDays - 2, true},
        {"2020-01-01_000000_mine.mkv.log", "my own notes\n", 400, true},
        {"2020-01-01_000000_cut.mkv.log", "[12:00:00] korvane job", 400, true},
        {"2020-01-01_000000_empty.mkv.log", "", 400, true},
        {"diary.log", kLogStart, 400, true},
        {"old.log", kLogStart, 400, true},
    };
    for (const auto& f : files) {
        test::WriteFile(logs + "/" + f.name, f.text);
        Age(logs + "/" + f.name, f.days);
    }
    // A link named like a log, and a folder named like one, are not korvane's either.
    fs::create_symlink(dir.file("elsewhere.log"), logs + "/2020-01-01_000000_link.mkv.log");
    fs::create_directory(logs + "/2020-01-01_000000_dir.mkv.log");
    Age(logs + "/2020-01-01_000000_dir.mkv.log", 400);
    // Taken once all names and times are in place, so every later difference is the prune's doing.
    const test::FileSnapshot before = test::Snapshot(dir.path());

    // Two is the number of rows with kept set to false.
    EXPECT_EQ(PruneJobLogs(logs, MonthAgo()), 2);
    const test::SnapshotDiff diff = test::Compare(before, test::Snapshot(dir.path()));
    std::set<std::string> gone;
    for (const auto& f : files) {
        if (!f.kept) {
            // The snapshot names files relative to the temporary folder, hence the prefix.
            gone.insert("korvane/logs/" + f.name);
        }
    }
    EXPECT_EQ(diff.gone, gone);
    EXPECT_TRUE(diff.changed.empty());
    EXPECT_TRUE(diff.added.empty());
}

// Ties the writer to the pruner: a log made by JobLog itself must be recognised, not just the text
// in kLogStart.
TEST(PruneJobLogs, AKorvaneLogIsKnownByItsFirstLine) {
    test::TempDir dir;
    const std::string logs = dir.file("korvane/logs");
    JobLog log;
    ASSERT_TRUE(log.open(logs, "/films/a.mkv", std::time(nullptr) - 3600));
    log.line("source: /films/a.mkv");
    log.close();
    // The file was modified just now, so the cut-off lies a minute ahead to make it old.
    EXPECT_EQ(PruneJobLogs(logs, std::time(nullptr) + 60), 1);
    EXPECT_TRUE(fs::is_empty(logs));
}

TEST(PruneJobLogs, ALogsFolderThatIsALinkIsNeitherPrunedNorWrittenIn) {
    test::TempDir state, user;
    // The user's own folder of diaries, with what would be an old log of korvane's.
    test::WriteFile(user.file("diary.log"), "dear diary\n");
    Age(user.file("diary.log"), 40);
    test::WriteFile(user.file("2020-01-01_000000_a.mkv.log"), kLogStart);
    Age(user.file("2020-01-01_000000_a.mkv.log"), 400);
    fs::create_directories(state.file("korvane"));
    fs::create_directory_symlink(user.path(), state.file("korvane/logs"));
    const test::FileSnapshot before = test::Snapshot(user.path());

    // The folder behind the link holds a file that would be pruned in a real logs folder, so 0
    // shows that the link itself stopped it.
    EXPECT_EQ(PruneJobLogs(state.file("korvane/logs"), MonthAgo()), 0);
    JobLog log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.open(state.file("korvane/logs"), "/films/a.mkv", std::time(nullptr)));
    testing::internal::GetCapturedStderr();
    // Equal snapshots also show that the refused open left no new file behind the link.
    EXPECT_EQ(test::Snapshot(user.path()), before);
    EXPECT_TRUE(fs::is_symlink(state.file("korvane/logs")));
}

}  // namespace
}  // namespace korvane
