#pragma once

#include <optional>
#include <string>

#include "converter/job/job_state.h"
#include "converter/job/monitor_timers.h"

namespace korvane {

// The eight progress monitors: what one tick of a monitor's timer makes of the file the running
// tool writes, or of the tail of the run log it prints into. Each takes the job's state and the
// progress bar's current value and answers the value the bar must take, or nothing when the bar
// stays as it is. They only read; a file that is missing, growing or shorter than expected
// simply gives nothing or a lower value.
//
// Two rules decide how a computed value reaches the bar: "raise only" answers it only when it
// is above the current value, "set" answers it whatever the bar holds. Which monitor uses which
// is written at each.

// AC3 encoding: size of {fileprefix}.ac3 against a constant-bit-rate stream of the film's
// length. Raise only, at most 100.
std::optional<int> ac3progress(const JobState& job, int current);
// LPCM conversion: size of {fileprefix}.lpcm against length x channels x 98304 bytes. Raise
// only, at most 100.
std::optional<int> pcmprogress(const JobState& job, int current);
// RAR extraction: size of the extracted member against its unpacked size. Set (may go back).
std::optional<int> rarprogress(const JobState& job, int current);
// Writing of the output, one file or numbered parts; splitColumn is the job's Split column (KiB,
// 0 or less for one file). Raise only up to 100; above 100 sets 100.
std::optional<int> vdprogress(const JobState& job, const std::string& splitColumn, int current);
// Video encoder: the last "Pos: ... (N%)" status line of the run log's last 150 bytes. Raise
// only.
std::optional<int> meprogress(const JobState& job, int current);
// Multiplexer: "N.N% complete" at the end of the run log raises; its closing report ("...:
// ... sec") sets 100.
std::optional<int> tsprogress(const JobState& job, int current);
// Track extractor: a trailing "N%" of the run log. Set.
std::optional<int> xprogress(const JobState& job, int current);
// Segment joiner: the last entry of {fileprefix}.m2split.txt, 1 to 100. Raise only.
std::optional<int> m2splitprogress(const JobState& job, int current);

// The monitor of one timer.
std::optional<int> ProgressTick(Monitor monitor, const JobState& job,
                                const std::string& splitColumn, int current);

}  // namespace korvane
