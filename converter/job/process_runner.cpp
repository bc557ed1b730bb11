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

#include "common/spawn.h"
#include "converter/job/worker.h"

namespace korvane {

namespace {

// How long one wait for a tool sleeps before the window gets its events again.
constexpr int kWakeMs = 25;

int OpenRunLog(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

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
        return 128 + sig;
    }
    return 0;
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
    const int log = OpenRunLog(runLogPath());
    ChildIo io;
    (errstream ? io.err : io.out) = log;
    int code = 0;
    const pid_t pid = SpawnProcess(szProgram, io);
    if (pid > 0) {
        runningprocid = pid;
        runningthrid = pid;
        MultiWait(-1, {pid});
        runningprocid = 0;
        runningthrid = 0;
        code = reaptool(pid);
    }
    pauseCheck();
    if (log >= 0) {
        ::close(log);
    }
    return code;
}

int Form1::ExecutePipe(const std::vector<std::string>& szProgram1,
                       const std::vector<std::string>& szProgram2) {
    toolfailed_ = false;
    consumercode_ = 0;
    const int log = OpenRunLog(runLogPath());
    int code = 0;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
        const pid_t consumer = SpawnProcess(szProgram2, {pipeFds[0], log, log});
        // The children hold their own ends; the worker keeps none, so a consumer that quits
        // early makes the producer's writes fail instead of blocking it for ever, and the
        // consumer sees the end of its input as soon as the producer ends.
        ::close(pipeFds[0]);
        if (consumer > 0) {
            const pid_t producer = SpawnProcess(szProgram1, {-1, pipeFds[1], -1});
            ::close(pipeFds[1]);
            if (producer > 0) {
                runningprocid = producer;
                runningthrid = producer;
                MultiWait(-1, {producer});
                runningprocid = consumer;
                runningthrid = consumer;
                code = reaptool(producer);
            }
            runningprocid = consumer;
            runningthrid = consumer;
            MultiWait(-1, {consumer});
            runningprocid = 0;
            runningthrid = 0;
            // The consumer writes the step's file: when it fails, so does the step, whatever
            // the producer said.
            consumercode_ = reaptool(consumer);
            if (consumercode_ != 0 && !stopproc) {
                toolfailed_ = true;
            }
        } else {
            ::close(pipeFds[1]);
        }
    }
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
