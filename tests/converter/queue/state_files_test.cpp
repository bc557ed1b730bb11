// korvane's state files (the record of outputs, the saved queue) sit in a folder the user can
// reach. Whatever the user put at one of their paths that is not a regular file (a FIFO, a link
// to a file of their own) is neither waited on, nor written through, nor replaced.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "converter/queue/output_record.h"
#include "converter/queue/saved_queue.h"
#include "fifo_rescue.h"
#include "file_snapshot.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct StateCase {
    const char* name;
    std::function<std::string()> path;  // the state file's path
    std::function<void(const std::string& path)> step;
};

std::array<std::string, kJobColumns> Row(const std::string& name) {
    std::array<std::string, kJobColumns> columns{};
    columns[colFileName] = name;
    columns[colFullPath] = "/src/" + name;
    columns[colStatus] = "Queued";
    return columns;
}

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

const StateCase kStateCases[] = {
    {"RecordOutput", OutputRecordPath,
     [](const std::string&) {
         EXPECT_FALSE(RecordOutput("/out/a.mpg", {"/src/a.mkv", {}}));
     }},
    {"RecordedOrigin", OutputRecordPath,
     [](const std::string&) { EXPECT_FALSE(RecordedOrigin("/out/a.mpg")); }},
    {"LoadQueue", SavedQueuePath,
     [](const std::string& path) {
         JobQueue queue;
         const QueueLoad load = LoadQueue(queue, path);
         EXPECT_EQ(load.rows, 0);
         EXPECT_FALSE(load.writable);
         EXPECT_NE(load.problem.find("not a regular file"), std::string::npos) << load.problem;
     }},
    {"SaveQueue", SavedQueuePath,
     [](const std::string& path) {
         JobQueue queue;
         queue.add(Row("a.mkv"));
         EXPECT_FALSE(SaveQueue(queue, "", path));
     }},
};

class StateFiles : public testing::TestWithParam<StateCase> {
  protected:
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(StateFiles, AFifoAtTheStatePathIsNeitherWaitedOnNorReplaced) {
    const std::string path = GetParam().path();
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    test::FifoRescue rescue(path);
    GetParam().step(path);
    EXPECT_FALSE(rescue.finish()) << "waited on the FIFO";
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_P(StateFiles, ALinkAtTheStatePathLeavesTheUsersFileAndTheLinkAsTheyWere) {
    const std::string path = GetParam().path();
    fs::create_directories(fs::path(path).parent_path());
    test::TempDir user;
    // Its bytes read as a saved queue and as a record of a.mpg: read through the link, they
    // would count.
    test::WriteFile(user.file("notes.txt"), "korvane queue 1\n/out/a.mpg\t/src/a.mkv\n");
    fs::create_symlink(user.file("notes.txt"), path);
    const test::FileSnapshot before = test::Snapshot(user.path());
    GetParam().step(path);
    EXPECT_EQ(test::Snapshot(user.path()), before);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), user.file("notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(Paths, StateFiles, testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
