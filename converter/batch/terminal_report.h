#pragma once

#include <cstdio>
#include <string>

namespace korvane {

// What the batch mode prints: every status change of every job with its file name, and the
// progress of the running tool, as a redrawn bar on a terminal or as plain lines elsewhere.
class TerminalReport {
  public:
    explicit TerminalReport(FILE* out);

    // A failed job's reason, when there is one, follows on a line of its own.
    void status(const std::string& file, const std::string& text, const std::string& reason = {});
    // A failed job's log, after its status and reason: "  log: PATH".
    void log(const std::string& path);
    // The job's progress and, after it, a note such as "job 2 of 8, about 3 min left".
    void progress(int value, const std::string& note = {});

  private:
    void clearBar();

    FILE* out_;
    bool terminal_;
    bool barShown_ = false;
    int lastValue_ = -1;
    std::string lastNote_;
};

}  // namespace korvane
