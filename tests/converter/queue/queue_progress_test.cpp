#include "converter/queue/queue_progress.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// "Job n of m" counts ended, running and waiting jobs; in the second between two jobs the one
// that ended is not counted twice, so the total stays what it was.
TEST(QueueProgress, TheJobCountStaysTheSameBetweenJobs) {
    QueueProgress progress;
    progress.jobStarted(0);
    EXPECT_EQ(progress.jobText(3), "Job 1 of 4");
    progress.jobEnded(10);
    EXPECT_EQ(progress.jobText(3), "Job 1 of 4");  // the next job not yet picked up
    progress.jobStarted(11);
    EXPECT_EQ(progress.jobText(2), "Job 2 of 4");
    progress.jobEnded(20);
    EXPECT_EQ(progress.jobText(0), "Job 2 of 2");
    progress.runEnded();
    progress.jobStarted(30);
    EXPECT_EQ(progress.jobText(0), "Job 1 of 1");
}

}  // namespace
}  // namespace korvane
