#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/driver/job_state.h"
#include "converter/driver/window_link.h"
#include "converter/driver/work_folder.h"
#include "converter/monitors/monitor_timers.h"

namespace korvane {

struct OutputPlan;
class StageContext;

// The name an external subtitle file of this source would have, without its extension.
std::string SubtitleBaseName(const std::string& source);

// The worker (Form1): converts exactly one job, the first "Queued" row of the queue, inside
// Form_Load, and ends every path through the job in EndJob. The public fields are the job
// working state; the window reads listkey, runningprocid and stopproc while a job runs and sets
// stopproc.
class Form1 : public JobState {
  public:
    // The analysis stage the job is handed over to after its write tests; tests pass their own.
    using AnalysisStage = std::function<void(Form1&)>;

    explicit Form1(WindowLink& window, AnalysisStage analyse = {});
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Pick-up: finds the job, derives its names, runs the skip rule and the write tests and
    // hands it to the analysis stage, which runs it to its end.
    void Form_Load();
    // The worker never shows a window of its own.
    void Form_Activate() {}

    // Ends the job with its final status. The caller returns at once afterwards.
    void EndJob(const std::string& status);
    // Ends the job "Stopped" after a stop request: temp files and output removed.
    void dostop();
    // Removes the job's temp files, and its output (and AVCHD trees) when output is true.
    void CleanTempFiles(bool output);
    // Writes, reads back and removes a marker file; false for a missing or read-only folder.
    static bool CanWriteFolder(const std::string& folder);

    // The analysis stage: source preparation, media analysis, stream choice, audio and
    // subtitle preparation, then the output stage. Runs the job to its end.
    void AnalyseJob();
    // The output stage: planning, muxing, completion. Runs the job to its end.
    void dofinish();
    // Runs the muxer on the job's mux description and gives the result its final name.
    // False when the job has ended.
    bool runmuxer(OutputPlan& plan);
    // The subtitle options of the encoder (burn-in, or the AVCHD padding); false once the job
    // has ended.
    bool rendersubtitles(StageContext& context, std::vector<std::string>& options);
    // Re-encodes the video, then muxes it or copies the XviD result into the destination.
    // False once the job has ended.
    bool transcodevideo(StageContext& context, OutputPlan& plan,
                        const std::vector<std::string>& subtitleoptions);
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

    // --- the analysis stage's steps, in their order; each returns false once the job ended ---
    bool checksource();       // the source exists; leftovers of an earlier attempt removed
    bool findsubtitlefile();  // an external subtitle file next to the source
    bool unrarsource();       // RAR: the MKV inside listed, checked and extracted
    bool analysemedia();      // the media report, stream choice, checks and decision
    bool preparets();         // TS: listing, codecs, decision, segments joined
    bool decideoutcome();     // the Transcode column and the space the decision needs
    bool repairac3();         // an AC3 track the muxer cannot read, or too rich, re-encoded
    bool preparesubtitles();  // subtitle tracks extracted and converted
    bool convertaudio();      // DTS carried in PCM, or converted to AC3 or LPCM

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

    // Called on every tick of an enabled progress timer.
    std::function<void(Monitor)> monitorTickHook;

    WindowLink& window() { return window_; }
    MonitorTimers& monitors() { return monitors_; }
    // True once EndJob has run (or pick-up found nothing): the owner destroys the worker.
    bool unloaded() const { return unloaded_; }

    // The last tool run ended badly in a way its exit code alone does not tell: a tool ended
    // by a signal korvane did not send, or in a pipe a consumer that failed. The step fails.
    bool toolfailed() const { return toolfailed_; }
    // The consumer's exit code of the last pipe run.
    int consumercode() const { return consumercode_; }

  private:
    void unload();
    // The audio chain's command lines and its AC3 encode.
    std::vector<std::string> audiodecoder(const std::vector<std::string>& output, bool quiet) const;
    std::vector<std::string> pcmdecoder(bool channelmap) const;
    std::vector<std::string> ac3encoder() const;
    // Runs decoder | encoder with the monitor on; the decoder's exit code.
    int pipeinto(Monitor monitor, const std::vector<std::string>& decoder,
                 const std::vector<std::string>& encoder);

    // Working values of the analysis stage.
    std::string tracklist_;  // "|n|" for every track the muxer can read
    std::string fpsopts_;    // frame-rate options for the audio decoder of a VFR source
    void monitorTick(Monitor monitor);
    void pauseCheck();
    // Reaps a tool and turns its status into the runner's exit code; notes a foreign signal.
    int reaptool(pid_t pid);
    // Removes the job's work folder (and the link that stood for it) with all it holds.
    void removeworkfolder();

    WindowLink& window_;
    AnalysisStage analyse_;
    MonitorTimers monitors_;
    bool unloaded_ = false;
    bool toolfailed_ = false;
    int consumercode_ = 0;
    WorkFolder workfolder_;
    std::string workdirlink_;  // a link in the system temp folder standing for the work folder
};

}  // namespace korvane
