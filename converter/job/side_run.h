#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class Form1;

// A tool that runs beside the job's other tools: started at once, its standard output kept in a
// temp file of the job, collected with finish() when the job needs it. The analysis runs the
// muxer's stream listing this way while the media report is made. A run still going when it is
// dropped (the job failed or was stopped meanwhile) is ended with its process group and reaped.
class SideRun {
  public:
    // suffix names its output file among the job's temp files.
    SideRun(Form1& job, const std::vector<std::string>& argv, std::string_view suffix);
    ~SideRun();
    SideRun(const SideRun&) = delete;
    SideRun& operator=(const SideRun&) = delete;

    // Waits for the tool like the tool runner does (window and monitors alive, Stop and Pause
    // reach it, ended as hung after the job's stall limit without a written byte), reaps it and
    // returns its standard output with NUL characters removed. Called once.
    std::string finish();

    // After finish(): as the tool runner's exit code, toolfailed(), toolstalled() and
    // toolreason() tell of a run.
    int code() const { return code_; }
    bool failed() const { return failed_; }
    bool stalled() const { return stalled_; }
    const std::string& reason() const { return reason_; }

  private:
    void end();
    // Writes the run into the job's log: command line, outputs and how it ended.
    void log(const std::string& ending);

    Form1& job_;
    std::vector<std::string> argv_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outPath_;
    std::string errPath_;
    int code_ = 0;
    bool failed_ = false;
    bool stalled_ = false;
    std::string reason_;
};

}  // namespace korvane
