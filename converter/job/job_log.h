#pragma once

// A log per job: each command line the job ran and what each tool printed, kept after the job
// in the user's state folder, so that a failure can be explained after its work folder is gone.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Logs older than this are removed when the first job of a run opens its log.
inline constexpr int kJobLogDays = 30;

// $XDG_STATE_HOME/korvane/logs, else ~/.local/state/korvane/logs.
std::string JobLogFolder();

// "2026-12-15_175634_film.mkv.log": the local time the job started and the source's file name
// with every character other than a letter, a digit, '.', '-' or '_' made '_' (letters of a
// UTF-8 name stay), cut to a length every file system takes.
std::string JobLogName(std::time_t started, const std::string& source);

// Every log starts with this line (after the time of day): with a name of JobLogName's shape,
// it is what tells a log of korvane's from a file of the user's.
inline constexpr std::string_view kJobLogFirstLine = "korvane job log";

// True for a name of JobLogName's shape.
bool IsJobLogName(const std::string& name);

// Removes the job logs in folder last written before cutoff: regular files with a log's name
// and first line. A folder that is a link, or lies in korvane's folder that is one, is left alone,
// as is every other file in it. The number removed.
int PruneJobLogs(const std::string& folder, std::time_t cutoff);

// A tool's output as the log keeps it: NUL characters dropped, a line the tool redrew with
// carriage returns (a progress line) kept as it was drawn last, and a long text cut to its
// first and last part with a note of how much was left out between them.
std::string LoggedOutput(std::string_view head, std::string_view tail, int64_t leftout);

// The command line as a shell would take it back: each argument quoted where it needs it.
std::string QuotedCommand(const std::vector<std::string>& argv);

class JobLog {
  public:
    JobLog() = default;
    ~JobLog();
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    // Starts a new log in folder for the job of source (never in a folder that is a link or
    // lies behind one); the first log of a run prunes the folder first. False when no log can be
    // written: the job goes on without one, and the first such failure of a run is told on standard
    // error.
    bool open(const std::string& folder, const std::string& source, std::time_t started);
    bool isopen() const { return fd_ >= 0; }
    // "" when no log is open.
    const std::string& path() const { return path_; }

    // A line of korvane's own ("ended: Muxing Failed!"), with the time of day in front.
    void line(std::string_view text);
    // A tool about to run: its command line.
    void command(const std::vector<std::string>& argv);
    // What a tool wrote into the file open at fd, from its start, under label; nothing for an
    // empty file. Long outputs are cut (LoggedOutput), and once the log has grown past its
    // limit only command lines and korvane's own lines are added.
    void output(std::string_view label, int fd);

    void close();
    // Closes and removes the log (a job that ran nothing worth keeping one for).
    void discard();

  private:
    void write(std::string_view text);

    int fd_ = -1;
    std::string path_;
    int64_t written_ = 0;
};

}  // namespace korvane
