#pragma once

#include <string>
#include <vector>

#include "converter/job/monitor_timers.h"

namespace korvane {

// What an output stage asks of the job running it: the tool runner with its run log, the
// Status column, the progress bar's monitors and the stop request. The worker gives its own;
// tests give one that runs the tools directly.
class StageContext {
  public:
    virtual ~StageContext() = default;
    // Runs one tool, its standard output (errstream false) or standard error (true) captured
    // in the run log. The exit code; 0 when it could not be started.
    virtual int run(const std::vector<std::string>& argv, bool errstream) = 0;
    // Runs a producer whose standard output feeds a consumer's standard input; the consumer's
    // standard output and standard error go to the run log. The producer's exit code (0 when
    // either could not be started); toolfailed() is true when the consumer failed.
    virtual int runpipe(const std::vector<std::string>& producer,
                        const std::vector<std::string>& consumer) = 0;
    // The run log's text without NUL characters, the log deleted afterwards when asked.
    virtual std::string runlog(bool remove) = 0;
    virtual std::string runlogpath() const = 0;
    virtual void status(const std::string& text) = 0;
    // Bar to 0 and the monitor on; bar to 100 and the monitor off.
    virtual void startprogress(Monitor monitor) = 0;
    virtual void endprogress(Monitor monitor) = 0;
    // Sets the bar without a monitor.
    virtual void bar(int value) = 0;
    virtual bool stoprequested() const = 0;
    // The last tool ended by a signal nobody sent it (a crash, the out-of-memory killer):
    // whatever it wrote is no result.
    virtual bool toolfailed() const { return false; }
    // The last tool's own words on why it failed (its last error line, or how it ended); ""
    // when it said nothing.
    virtual std::string toolreason() const { return {}; }
};

// How a stage ended.
enum class StageStatus {
    Done,     // go on with the next stage
    Stopped,  // a stop was asked for: the caller ends the job "Stopped"
    Failed,   // the caller removes temp files and outputs and ends the job with the failure text
};

}  // namespace korvane
