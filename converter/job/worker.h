#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/job/job_log.h"
#include "converter/job/job_stages.h"
#include "converter/job/job_state.h"
#include "converter/job/monitor_timers.h"
#include "converter/job/window_link.h"
#include "converter/job/work_folder.h"

namespace korvane {

// The worker (Form1): converts exactly one job, the first "Queued" row of the queue, inside
// Form_Load, and ends every path through the job in EndJob. It owns what every stage shares:
// the job working state (the public fields), the tool runner, the small steps and the end of a
// job. The stages themselves live above it (converter/driver, converter/output) and are handed
// in as JobStages. The queue control reads listkey, runningprocid and stopproc while a job runs
// and sets stopproc.
class Form1 : public JobState {
  public:
    explicit Form1(WindowLink& window, JobStages stages = {});
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Pick-up: finds the job, derives its names, runs the skip rule and the write tests and
    // hands it to the stages, which run it to its end.
    void Form_Load();
    // The worker never shows a window of its own.
    void Form_Activate() {}

    // Ends the job with its final status. The caller returns at once afterwards.
    void EndJob(const std::string& status);
    // Ends the job "Stopped" after a stop request: temp files and output removed.
    void dostop();
    // Removes the job's temp files, and the output it was writing when output is true (never
    // an earlier output, nor any file in the destination it did not make).
    void CleanTempFiles(bool output);
    // Writes, reads back and removes a marker file; false for a missing or read-only folder.
    static bool CanWriteFolder(const std::string& folder);

    // Status of a job that needs a step this build does not have, followed by the step.
    static constexpr std::string_view kUnavailablePrefix = "Not available in this build: ";

    // --- the tool runner (process_runner.cpp) ---
    // Runs one tool with its standard output (errstream false) or standard error (true)
    // captured in the run log. Returns its exit code; 0 when it could not be started.
    int ExecuteDos(const std::vector<std::string>& szProgram, bool errstream);
    // Runs a producer feeding a consumer through a pipe; the consumer's output goes to the run
    // log. Returns the producer's exit code; 0 when either could not be started.
    int ExecutePipe(const std::vector<std::string>& szProgram1,
                    const std::vector<std::string>& szProgram2);
    // Waits for one of the processes to end, keeping the window and the monitors alive.
    // Returns the index of the process that ended, or kWaitTimeout. timeoutMs -1: no limit.
    static constexpr int kWaitTimeout = 258;
    int MultiWait(int timeoutMs, const std::vector<pid_t>& processes);

    // What the window's Pause, Resume and Stop buttons do to the running tool: they reach its
    // whole process group, every process the tool started.
    bool pauseTool() const;
    bool resumeTool() const;
    bool killTool() const;

    // --- small steps every stage uses (job_steps.cpp) ---
    // Writes the job's Status column.
    void setstatus(const std::string& text);
    // The job's row, column col.
    std::string column(int col) const;
    // The run log as text with NUL characters removed; deleted afterwards when asked.
    std::string readrunlog(bool remove);
    // After a tool run: true (and the job ended "Stopped") when a stop was asked for.
    bool stopped();
    // Ends the job with the insufficient-space status when the drive holding path has less
    // than need bytes free. True when there is room.
    bool roomfor(const std::string& path, double need);
    // Ends the job with a failure status after removing its temp files and output.
    void failjob(const std::string& status);
    // The same with the reason in words (the tool's own last error line, or what korvane saw).
    void failjob(const std::string& status, const std::string& reason);
    // Starts a tool's progress: bar to 0, the monitor on; and ends it: bar to 100, monitor off.
    void startprogress(Monitor monitor);
    void endprogress(Monitor monitor);

    // Deletes one of the job's temp files, unless that name is also the job's source or its
    // output: with the temp folder set to the source's or the destination's folder, "rec.ts"
    // or "film.mpg" would otherwise name a file the user keeps.
    bool removetemp(const std::string& path);

    // {workdir}/{fileprefix}{suffix}; the stem is cut where a long source name would make
    // the name pass the file system's 255-byte limit.
    std::string tempFile(std::string_view suffix) const;
    std::string runLogPath() const { return tempFile(".dos.txt"); }
    // A path the mux description can quote; a link in workdir when needed, removed at the end.
    std::string jobShortPath(const std::string& path);

    // Runs decoder | encoder with the monitor on; the decoder's exit code.
    int pipeinto(Monitor monitor, const std::vector<std::string>& decoder,
                 const std::vector<std::string>& encoder);

    // Gives the job its output name (wanted, or a distinct one when another film of this run
    // took it) and runs the skip rule and the AVCHD folder check on it. False once the job
    // has ended ("Skipped", or the folder refused).
    bool nameoutput(const std::string& wanted);
    // A private folder of this job in the destination folder, made on the first call: every
    // output is written there under korvane's own names and moved into place only when it is
    // complete, so a job that fails or is stopped leaves an earlier output as it was. Empty
    // when it cannot be made. Removed with all it holds when the job ends.
    std::string stagingFolder();
    // Notes that the job's output, now in place, was made from its source: deletion after
    // conversion and a later run's skip rule rely on it.
    void recordoutput();

    // Called on every tick of an enabled progress timer.
    std::function<void(Monitor)> monitorTickHook;

    WindowLink& window() { return window_; }
    MonitorTimers& monitors() { return monitors_; }
    // The job's log: every tool run and its output go there by themselves; a stage adds a line
    // of its own (a warning) with joblog().line(...).
    JobLog& joblog() { return joblog_; }
    // A warning that does not end the job: on standard error and in the job's log.
    void warn(const std::string& text);
    // True once EndJob has run (or pick-up found nothing): the owner destroys the worker.
    bool unloaded() const { return unloaded_; }

    // The last tool run ended badly in a way its exit code alone does not tell: a tool ended
    // by a signal korvane did not send, or in a pipe a consumer that failed. The step fails.
    bool toolfailed() const { return toolfailed_; }
    // The consumer's exit code of the last pipe run.
    int consumercode() const { return consumercode_; }
    // The last tool run wrote nothing for stalllimit seconds and was ended (toolfailed too).
    bool toolstalled() const { return toolstalled_; }
    // Why the last tool run failed, in words for the user ("" when nothing is known).
    const std::string& toolreason() const { return toolreason_; }
    // Seconds a running tool may go without writing a byte before it is taken for hung and
    // ended. KORVANE_TOOL_STALL_SECONDS overrides the default of 120.
    int stalllimit = DefaultStallLimit();
    static int DefaultStallLimit();

  private:
    void unload();
    void monitorTick(Monitor monitor);
    void pauseCheck();
    // Reaps a tool and turns its status into the runner's exit code; notes a foreign signal.
    int reaptool(pid_t pid);
    // Waits for one of processes to end like MultiWait does, and ends the tools (each with its
    // process group) when none of them has written anything for stalllimit seconds.
    void waittool(const std::vector<pid_t>& processes, int log);
    // A tool's exit code that tells of a signal the tool caught: the run failed.
    void notecaught(const std::vector<std::string>& argv, int code);
    // After a run that went wrong (ran false): a Debian program behind argv that is missing is
    // the reason, named with its package; else a program that cannot be run at all.
    void notemissing(const std::vector<std::string>& argv, bool ran);
    // Removes the job's work folder (and the link that stood for it) with all it holds.
    void removeworkfolder();

    // Opens the job's log and names it in the job's row; a job goes on without one.
    void openlog();

    WindowLink& window_;
    JobStages stages_;
    JobLog joblog_;
    MonitorTimers monitors_;
    bool unloaded_ = false;
    bool toolfailed_ = false;
    bool toolstalled_ = false;
    std::string toolreason_;
    int consumercode_ = 0;
    WorkFolder workfolder_;
    WorkFolder stagingfolder_;
    std::string workdirlink_;  // a link in the system temp folder standing for the work folder
};

// The last stage of every job that got through: temp files removed, status "Completed", or
// "Completed (*With Warnings)" after a non-fatal fault.
void CompleteJob(Form1& job);

}  // namespace korvane
