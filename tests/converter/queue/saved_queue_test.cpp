// The saved queue read back: what an editor makes of the file (CR LF, a byte-order mark) still
// reads; what cannot be read whole is kept aside, byte for byte, and never written over.

#include "converter/queue/saved_queue.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "file_snapshot.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Text of a queue with rows film1.mkv, film2.mkv and so on, written by SaveQueue itself, so the
// cases below damage the real format and not a hand-made copy of it.
std::string SavedText(int rows) {
    JobQueue queue;
    for (int i = 1; i <= rows; ++i) {
        std::array<std::string, kJobColumns> columns{};
        columns[colFileName] = "film" + std::to_string(i) + ".mkv";
        columns[colFullPath] = "/films/film" + std::to_string(i) + ".mkv";
        columns[colStatus] = "Queued";
        queue.add(columns);
    }
    test::TempDir dir;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(SaveQueue(queue, "", dir.file("queue")));
    return test::ReadFile(dir.file("queue"));
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

TEST(SavedQueue, ReadsEveryRowAndKeepsAsideWhatItCannotReadWhole) {
    const std::string saved = SavedText(3);
    const std::string bom = "\xEF\xBB\xBF";
    // Only the first line is replaced and the rows after it stay intact, so the expected 0 rows
    // come from the version line alone.
    const std::string otherVersion = "korvane queue 2" + saved.substr(saved.find('\n'));
    // Losing five bytes damages only the last of the three rows; the two before it are still read.
    const std::string cut = saved.substr(0, saved.size() - 5);
    // The bad row goes in right after the first line, ahead of three good ones. Expecting 0 rows,
    // not 3, means that reading stops at the first bad row and does not skip over it.
    const std::string damagedRow = saved.substr(0, saved.find('\n') + 1) + "half\ta row\n" +
                                   saved.substr(saved.find('\n') + 1);
    const struct {
        const char* label;
        std::string text;
        int rows;
        bool keptAside;
    } cases[] = {
        {"as written", saved, 3, false},
        {"CR LF", Crlf(saved), 3, false},
        {"byte-order mark", bom + saved, 3, false},
        {"both", bom + Crlf(saved), 3, false},
        {"empty", "", 0, false},
        {"another version", otherVersion, 0, true},
        {"cut last row", cut, 2, true},
        {"damaged row", damagedRow, 0, true},
        {"not a queue", "my shopping list\n", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string path = dir.file("queue");
        test::WriteFile(path, c.text);
        JobQueue queue;
        const QueueLoad load = LoadQueue(queue, path);
        EXPECT_EQ(load.rows, c.rows);
        EXPECT_EQ(queue.count(), c.rows);
        // This holds for the unreadable files too: their bytes have moved to another name by now,
        // so the path is free for the next save.
        EXPECT_TRUE(load.writable);
        for (int row = 1; row <= c.rows; ++row) {
            EXPECT_EQ(queue.column(row, colFileName), "film" + std::to_string(row) + ".mkv");
        }
        const test::FileSnapshot after = test::Snapshot(dir.path());
        if (!c.keptAside) {
            EXPECT_EQ(load.problem, "");
            // Loading leaves a readable file as it is: CR LF and the byte-order mark are accepted
            // but not rewritten.
            EXPECT_EQ(after, (test::FileSnapshot{{"queue", c.text}}));
            continue;
        }
        // Kept under a name of its own, byte for byte, and told; the next save leaves it.
        ASSERT_EQ(after.size(), 1u);
        const std::string aside = after.begin()->first;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the name is left open.
        EXPECT_EQ(aside.rfind("queue.unread-", 0), 0u) << aside;
        EXPECT_EQ(after.begin()->second, c.text);
        EXPECT_NE(load.problem.find(dir.file(aside)), std::string::npos) << load.problem;
        EXPECT_TRUE(SaveQueue(queue, "", path));
        EXPECT_EQ(test::ReadFile(dir.file(aside)), c.text);
        JobQueue again;
        // Rows read before the damage survive the round trip: the cut file gives 2 rows, and 2
        // come back after the save.
        EXPECT_EQ(LoadQueue(again, path).rows, c.rows);
    }
}

TEST(SavedQueue, ASecondUnreadableFileIsKeptBesideTheFirst) {
    test::TempDir dir;
    const std::string path = dir.file("queue");
    // Both texts go to the same path in turn, so the second load has to find a name that the first
    // kept file does not already use.
    for (const std::string text : {"korvane queue 9\nfirst\n", "korvane queue 9\nsecond\n"}) {
        test::WriteFile(path, text);
        JobQueue queue;
        EXPECT_FALSE(LoadQueue(queue, path).problem.empty());
    }
    // Contents are collected, not names, as the test does not fix the names. Had the second file
    // replaced the first, the set would hold one text.
    std::set<std::string> kept;
    for (const auto& [name, bytes] : test::Snapshot(dir.path())) {
        kept.insert(bytes);
    }
    EXPECT_EQ(kept,
              (std::set<std::string>{"korvane queue 9\nfirst\n", "korvane queue 9\nsecond\n"}));
}

}  // namespace
}  // namespace korvane
