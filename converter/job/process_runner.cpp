// The worker's tool runner: every external tool of a job runs here, with its console output
// captured in the run log, while the window and the progress monitors stay alive.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/external_tools.h"
#include "common/path_helpers.h"
#include "common/spawn.h"
#include "converter/job/tool_watch.h"
#include "converter/job/worker.h"

namespace korvane {

namespace {

// How long one wait for a tool sleeps before the window gets its events again.
constexpr int kWakeMs = 25;

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

constexpr int kDefaultStallSeconds = 120;
// mencoder's exit status after a signal it caught.
constexpr int kEncoderInterrupted = 2;

bool HasEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT: look without reaping; the runner reaps and reads the status itself.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

}  // namespace

int Form1::MultiWait(int timeoutMs, const std::vector<pid_t>& processes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<pollfd> fds;
    for (pid_t pid : processes) {
        const int fd = PidFd(pid);
        if (fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
        }
    }
    int result = kWaitTimeout;
    for (;;) {
        bool ended = false;
        for (size_t i = 0; i < processes.size() && !ended; ++i) {
            if (HasEnded(processes[i])) {
                result = static_cast<int>(i);
                ended = true;
            }
        }
        window_.processEvents();
        monitors_.fireDue();
        if (ended) {
            break;
        }
        int wait = kWakeMs;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                result = kWaitTimeout;
                break;
            }
            wait = static_cast<int>(left < wait ? left : wait);
        }
        // A pidfd wakes the poll the moment the tool ends; without one, poll just sleeps.
        ::poll(fds.data(), fds.size(), wait);
    }
    for (const pollfd& fd : fds) {
        ::close(fd.fd);
    }
    return result;
}

namespace {

// Reaps the child: its wait status, or -1 when it cannot be had.
int ReapStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

}  // namespace

// The runner's exit code: the exit status read as a signed byte, 128 + the signal for a tool
// ended by a signal, 0 for one the Stop button killed. A signal that korvane did not send (a
// crash, the out-of-memory killer, someone's kill) marks the run as failed.
int Form1::reaptool(pid_t pid) {
    const int status = ReapStatus(pid);
    if (status < 0) {
        return 0;
    }
    if (WIFEXITED(status)) {
        return static_cast<int8_t>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGKILL && stopproc) {
            return 0;
        }
        toolfailed_ = true;
        if (toolreason_.empty()) {
            toolreason_ = SignalReason(sig);
        }
        return 128 + sig;
    }
    return 0;
}

int Form1::DefaultStallLimit() {
    const char* text = std::getenv("KORVANE_TOOL_STALL_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : kDefaultStallSeconds;
}

void Form1::waittool(const std::vector<pid_t>& processes, int log) {
    if (WaitEndingHung(*this, processes, {log}) && !toolstalled_) {
        toolstalled_ = true;
        toolfailed_ = true;
        toolreason_ = HungReason(stalllimit);
    }
}

void Form1::notecaught(const std::vector<std::string>& argv, int code) {
    // mencoder catches SIGTERM, SIGINT and SIGHUP, closes its output as if the film had ended
    // and exits with 2: a cut-off film that would otherwise pass for a whole one.
    if (code == kEncoderInterrupted && !stopproc && !argv.empty() && argv[0].size() >= 8 &&
        argv[0].compare(argv[0].size() - 8, 8, "mencoder") == 0) {
        toolfailed_ = true;
        if (toolreason_.empty()) {
            toolreason_ = "mencoder was interrupted by a signal";
        }
    }
}

void Form1::pauseCheck() {
    // The tool ended while the job was paused: give the status back and stop the job.
    if (window_.pauseCaption() == "Resume") {
        window_.queue().setColumn(listkey, colStatus, window_.pstatus());
        window_.setPauseCaption("Pause");
        stopproc = true;
    }
}

int Form1::ExecuteDos(const std::vector<std::string>& szProgram, bool errstream) {
    toolfailed_ = false;
    toolstalled_ = false;
    toolreason_.clear();
    const int log = OpenToolOutput(runLogPath());
    // The stream the log does not take is kept apart for the tool's last error line.
    const std::string otherPath = tempFile(".err.txt");
    const int other = OpenToolOutput(otherPath);
    ChildIo io;
    (errstream ? io.err : io.out) = log;
    (errstream ? io.out : io.err) = other;
    int code = 0;
    joblog_.command(szProgram);
    const pid_t pid = SpawnProcess(szProgram, io);
    if (pid > 0) {
        runningprocid = pid;
        runningthrid = pid;
        waittool({pid}, log);
        runningprocid = 0;
        runningthrid = 0;
        code = reaptool(pid);
        notecaught(szProgram, code);
    }
    joblog_.output(errstream ? "standard error" : "standard output", log);
    joblog_.output(errstream ? "standard output" : "standard error", other);
    if (other >= 0) {
        if (toolreason_.empty()) {
            toolreason_ = LastTextLine(other);
        }
        ::close(other);
        ::unlink(otherPath.c_str());
    }
    notemissing(szProgram, pid > 0 && code == 0 && !toolfailed_);
    joblog_.line(pid > 0 ? RunEnding(code, toolfailed_, toolreason_)
                         : "not started: " + toolreason_);
    pauseCheck();
    if (log >= 0) {
        ::close(log);
    }
    return code;
}

void Form1::notemissing(const std::vector<std::string>& argv, bool ran) {
    if (ran || argv.empty()) {
        return;
    }
    // A Debian program that is missing is the whole story, whatever the adapter printed.
    if (const std::string problem = ExternalToolProblemAt(argv[0]); !problem.empty()) {
        toolreason_ = problem;
    } else if (toolreason_.empty() && ::access(argv[0].c_str(), X_OK) != 0) {
        toolreason_ = argv[0] + " cannot be run: " + std::strerror(errno);
    }
}

int Form1::ExecutePipe(const std::vector<std::string>& szProgram1,
                       const std::vector<std::string>& szProgram2) {
    toolfailed_ = false;
    toolstalled_ = false;
    toolreason_.clear();
    consumercode_ = 0;
    const int log = OpenToolOutput(runLogPath());
    // The producer's messages, kept for the job's log and its last error line.
    const std::string producerPath = tempFile(".pipe.err.txt");
    const int producerErr = OpenToolOutput(producerPath);
    std::vector<std::string> both = szProgram1;
    both.push_back("|");
    both.insert(both.end(), szProgram2.begin(), szProgram2.end());
    joblog_.command(both);
    int code = 0;
    bool producerRan = false;
    bool consumerRan = false;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
        const pid_t consumer = SpawnProcess(szProgram2, {pipeFds[0], log, log});
        // The children hold their own ends; the worker keeps none, so a consumer that quits
        // early makes the producer's writes fail instead of blocking it for ever, and the
        // consumer sees the end of its input as soon as the producer ends.
        ::close(pipeFds[0]);
        if (consumer > 0) {
            const pid_t producer = SpawnProcess(szProgram1, {-1, pipeFds[1], producerErr});
            ::close(pipeFds[1]);
            if (producer > 0) {
                runningprocid = producer;
                runningthrid = producer;
                // The consumer counts too: a producer waits on a consumer that reads nothing.
                waittool({producer, consumer}, log);
                if (!HasEnded(producer)) {
                    // The consumer ended first: the producer's writes fail from now on.
                    waittool({producer}, log);
                }
                runningprocid = consumer;
                runningthrid = consumer;
                code = reaptool(producer);
                notecaught(szProgram1, code);
                producerRan = true;
                if (code != 0 && toolreason_.empty() && !stopproc) {
                    toolreason_ = LastTextLine(producerErr);
                }
            }
            runningprocid = consumer;
            runningthrid = consumer;
            waittool({consumer}, log);
            runningprocid = 0;
            runningthrid = 0;
            // The consumer writes the step's file: when it fails, so does the step, whatever
            // the producer said.
            consumercode_ = reaptool(consumer);
            notecaught(szProgram2, consumercode_);
            consumerRan = true;
            if (consumercode_ != 0 && !stopproc) {
                toolfailed_ = true;
                if (toolreason_.empty()) {
                    toolreason_ = LastTextLine(log);
                }
                if (toolreason_.empty()) {
                    toolreason_ = "exited with " + std::to_string(consumercode_);
                }
            }
        } else {
            ::close(pipeFds[1]);
        }
    }
    joblog_.output("standard error of " + FileNameOf(szProgram1.front()), producerErr);
    joblog_.output("output of " + FileNameOf(szProgram2.front()), log);
    if (producerErr >= 0) {
        ::close(producerErr);
        ::unlink(producerPath.c_str());
    }
    notemissing(szProgram2, consumerRan && consumercode_ == 0);
    notemissing(szProgram1, producerRan && code == 0 && !toolfailed_);
    joblog_.line(producerRan ? RunEnding(code, toolfailed_, toolreason_) + " (consumer " +
                                   std::to_string(consumercode_) + ")"
                             : "not started: " + toolreason_);
    pauseCheck();
    if (log >= 0) {
        ::close(log);
    }
    return code;
}

// Every tool runs in a process group of its own (its id is the tool's), so a signal to the
// group reaches the helpers the tool started too: a hung child of a killed adapter would
// otherwise keep running with no parent.
bool Form1::pauseTool() const {
    return runningprocid > 0 && ::killpg(runningprocid, SIGSTOP) == 0;
}

bool Form1::resumeTool() const {
    return runningprocid > 0 && ::killpg(runningprocid, SIGCONT) == 0;
}

bool Form1::killTool() const {
    if (runningprocid <= 0) {
        return false;
    }
    // A stopped process dies of SIGKILL too; SIGCONT keeps no stale stop around.
    const bool killed = ::killpg(runningprocid, SIGKILL) == 0;
    ::killpg(runningprocid, SIGCONT);
    return killed;
}

}  // namespace korvane
