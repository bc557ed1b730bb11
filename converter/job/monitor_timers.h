#pragma once

#include <array>
#include <chrono>
#include <functional>

namespace korvane {

// The worker's progress timers, one per kind of tool run.
enum class Monitor {
    ac3progress,
    pcmprogress,
    rarprogress,
    vdprogress,
    meprogress,
    tsprogress,
    xprogress,
    m2splitprogress,
};
inline constexpr int kMonitorCount = 8;

// Timers of 500 ms that tick only while their tool runs: the step that starts a tool enables
// its timer, and the process runner calls fireDue() from inside its wait.
class MonitorTimers {
  public:
    using Clock = std::chrono::steady_clock;
    using Tick = std::function<void(Monitor)>;
    static constexpr std::chrono::milliseconds kInterval{500};

    explicit MonitorTimers(Tick tick) : tick_(std::move(tick)) {}

    void enable(Monitor monitor, Clock::time_point now = Clock::now());
    void disable(Monitor monitor);
    bool enabled(Monitor monitor) const;
    // Ticks every enabled timer whose interval has passed, at most once each per call.
    void fireDue(Clock::time_point now = Clock::now());

  private:
    struct Timer {
        bool enabled = false;
        Clock::time_point due{};
    };
    std::array<Timer, kMonitorCount> timers_{};
    Tick tick_;
};

}  // namespace korvane
