/*
 * Exercises JobQueue by itself, without running a job. A row is reached either by the key handed
 * out when it is added or by its position, which counts from 1. Asking for something absent gives
 * a null row, false, an empty text or position 0 rather than an error.
 */
#include "converter/queue/job_queue.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::array<std::string, kJobColumns> Row(const std::string& name,
                                         const std::string& status = "Queued") {
    std::array<std::string, kJobColumns> columns{};
    columns[colFileName] = name;
    columns[colFullPath] = "/src/" + name;
    columns[colStatus] = status;
    return columns;
}

TEST(JobQueue, KeysCountOnAcrossClearAndAreNeverReused) {
    JobQueue queue;
    EXPECT_EQ(*queue.add(Row("a.mkv")), "key0");
    EXPECT_EQ(*queue.add(Row("b.mkv")), "key1");
    EXPECT_EQ(*queue.add(Row("c.mkv")), "key2");
    EXPECT_TRUE(queue.clear(false));
    EXPECT_EQ(queue.count(), 0);
    // Three rows used key0 to key2 and clearing them leaves the counter alone, so this row gets
    // key3 and lastkey then stands at 4, one past it.
    EXPECT_EQ(*queue.add(Row("d.mkv")), "key3");
    EXPECT_EQ(queue.lastkey(), 4);
    EXPECT_EQ(queue.column("key3", colFullPath), "/src/d.mkv");
    EXPECT_EQ(queue.positionOf("key0"), 0);
}

TEST(JobQueue, FindsRowsByKeyAndPositionAndWritesColumns) {
    JobQueue queue;
    queue.add(Row("a.mkv"));
    queue.add(Row("b.mkv"));
    EXPECT_EQ(queue.at(2)->key, "key1");
    EXPECT_EQ(queue.findByKey("key0")->columns[colFileName], "a.mkv");
    EXPECT_EQ(queue.at(0), nullptr);
    EXPECT_EQ(queue.at(3), nullptr);
    EXPECT_TRUE(queue.setColumn("key1", colStatus, "Processing"));
    EXPECT_EQ(queue.column(2, colStatus), "Processing");
    EXPECT_FALSE(queue.setColumn("key9", colStatus, "x"));
    EXPECT_FALSE(queue.setColumn(1, kJobColumns, "x"));
    EXPECT_EQ(queue.column(1, -1), "");
}

TEST(JobQueue, DeleteCancelsOnlyQueuedRowsAndClearWaitsForTheQueueToRest) {
    JobQueue queue;
    queue.add(Row("a.mkv"));
    queue.add(Row("b.mkv", "Processing"));
    EXPECT_TRUE(queue.cancel("key0"));
    EXPECT_EQ(queue.column("key0", colStatus), "Cancelled");
    EXPECT_FALSE(queue.cancel("key0"));  // already cancelled
    EXPECT_FALSE(queue.cancel("key1"));  // picked up meanwhile: left alone
    EXPECT_EQ(queue.column("key1", colStatus), "Processing");
    EXPECT_FALSE(queue.cancel("missing"));

    // With true the call is refused and both rows stay; the tests that pass false see the queue
    // emptied.
    EXPECT_FALSE(queue.clear(true));
    EXPECT_EQ(queue.count(), 2);
}

TEST(JobQueue, RefusesRowsOnceEveryKeyIsUsed) {
    JobQueue queue;
    for (int i = 0; i < JobQueue::kMaxRows; ++i) {
        ASSERT_TRUE(queue.add(Row("x.mkv")));
    }
    // Keys start at key0 and positions at 1, so the last row's key number is one below its
    // position.
    EXPECT_EQ(queue.at(JobQueue::kMaxRows)->key, "key32767");
    EXPECT_FALSE(queue.add(Row("one.too.many.mkv")));
    EXPECT_EQ(queue.count(), JobQueue::kMaxRows);
}

TEST(JobQueue, ObserverHearsEveryChange) {
    JobQueue queue;
    std::vector<std::pair<int, int>> seen;
    queue.setObserver([&](int position, int column) { seen.emplace_back(position, column); });
    queue.add(Row("a.mkv"));
    queue.setColumn(1, colStatus, "Processing");
    queue.clear(false);
    // Each pair is a position and a column. Column -1 stands for a change wider than one cell: {1,
    // -1} is the added row, {0, -1} the cleared queue.
    const std::vector<std::pair<int, int>> expected = {{1, -1}, {1, colStatus}, {0, -1}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace korvane
