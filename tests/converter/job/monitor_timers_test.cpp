/*
 * Drives the monitor timers with made-up time points instead of waiting, and collects their ticks
 * in a list.
 */
#include "converter/job/monitor_timers.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(MonitorTimers, EnabledTimersTickEveryHalfSecondAndOnlyThen) {
    std::vector<Monitor> ticks;
    MonitorTimers timers([&](Monitor m) { ticks.push_back(m); });
    const auto t0 = MonitorTimers::Clock::time_point{} + 10s;
    timers.enable(Monitor::tsprogress, t0);
    timers.enable(Monitor::vdprogress, t0 + 100ms);
    timers.fireDue(t0 + 499ms);
    EXPECT_TRUE(ticks.empty());
    timers.fireDue(t0 + 500ms);
    EXPECT_EQ(ticks, std::vector<Monitor>{Monitor::tsprogress});
    timers.fireDue(t0 + 600ms);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks.back(), Monitor::vdprogress);
    // A late wake-up fires once, not once for each missed interval.
    timers.disable(Monitor::vdprogress);
    // Only tsprogress is still enabled, making three ticks. Its next one is due 500 ms after this
    // late call, at 5.5 s, so 5.499 s stays silent.
    timers.fireDue(t0 + 5s);
    EXPECT_EQ(ticks.size(), 3u);
    timers.fireDue(t0 + 5s + 499ms);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(timers.enabled(Monitor::vdprogress));
}

}  // namespace
}  // namespace korvane
