// A tool run beside the job's current one (side_run.h).

#include "converter/job/side_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/file_helpers.h"
#include "common/spawn.h"
#include "converter/job/job_log.h"
#include "converter/job/tool_watch.h"
#include "converter/job/worker.h"

namespace korvane {

SideRun::SideRun(Form1& job, const std::vector<std::string>& argv, std::string_view suffix)
    : job_(job),
      argv_(argv),
      outPath_(job.tempFile(std::string(suffix))),
      errPath_(job.tempFile(std::string(suffix) + ".err")) {
    out_ = OpenToolOutput(outPath_);
    err_ = OpenToolOutput(errPath_);
    if (out_ >= 0 && err_ >= 0) {
        pid_ = SpawnProcess(argv, {-1, out_, err_});
    }
}

SideRun::~SideRun() {
    if (pid_ > 0) {
        // Dropped unfinished: the job no longer wants it.
        ::killpg(pid_, SIGKILL);
        ::killpg(pid_, SIGCONT);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        log("ended unfinished: the job no longer needed it");
    }
    end();
}

void SideRun::log(const std::string& ending) {
    // Logged when it ends, so that its output stands together with its command line; it ran
    // beside the steps logged before it.
    JobLog& joblog = job_.joblog();
    joblog.line("ran beside the steps above:");
    joblog.command(argv_);
    joblog.output("standard output", out_);
    joblog.output("standard error", err_);
    joblog.line(ending);
}

void SideRun::end() {
    for (int* fd : {&out_, &err_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
}

std::string SideRun::finish() {
    if (pid_ <= 0) {
        log("not started");
        end();
        return "";
    }
    // While it is waited for it is the job's running tool: Stop and Pause reach it.
    job_.runningprocid = pid_;
    job_.runningthrid = pid_;
    if (WaitEndingHung(job_, {pid_}, {out_, err_})) {
        stalled_ = true;
        failed_ = true;
        reason_ = HungReason(job_.stalllimit);
    }
    job_.runningprocid = 0;
    job_.runningthrid = 0;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) {
        code_ = static_cast<int8_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (!(sig == SIGKILL && job_.stopproc)) {
            failed_ = true;
            code_ = 128 + sig;
            if (reason_.empty()) {
                reason_ = SignalReason(sig);
            }
        }
    }
    if (reason_.empty()) {
        reason_ = LastTextLine(err_);
    }
    log(RunEnding(code_, failed_, reason_));
    std::string text = ReadWholeFile(outPath_);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    end();
    return text;
}

}  // namespace korvane
