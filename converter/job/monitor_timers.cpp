/*
 * Keeps a due time for each monitor and has no thread of its own: ticks come only from inside
 * fireDue, so their precision depends on how often that is called.
 */
#include "converter/job/monitor_timers.h"

namespace korvane {

void MonitorTimers::enable(Monitor monitor, Clock::time_point now) {
    Timer& timer = timers_[static_cast<size_t>(monitor)];
    // Enabling a timer that already runs keeps its due time, so repeated calls cannot postpone the
    // tick.
    if (!timer.enabled) {
        timer.enabled = true;
        timer.due = now + kInterval;
    }
}

void MonitorTimers::disable(Monitor monitor) {
    timers_[static_cast<size_t>(monitor)].enabled = false;
}

bool MonitorTimers::enabled(Monitor monitor) const {
    return timers_[static_cast<size_t>(monitor)].enabled;
}

void MonitorTimers::fireDue(Clock::time_point now) {
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = timers_[i];
        if (!timer.enabled || now < timer.due) {
            continue;
        }
        // A late wake-up fires once, not once per missed interval.
        timer.due = now + kInterval;
        if (tick_) {
            tick_(static_cast<Monitor>(i));
        }
    }
}

}  // namespace korvane
