/*
 * Starts a program with its standard output on a pipe, reads the pipe to its end and then reaps
 * the child. When started is false, status still holds its initial 0 and says nothing.
 */
#include "captured_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/spawn.h"

namespace korvane {

CapturedRun RunCapturingOutput(const std::vector<std::string>& argv) {
    CapturedRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t pid = SpawnProcess(argv, {-1, pipeFds[1], STDERR_FILENO});
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return run;
    }
    run.started = true;
    char buffer[65536];
    // Reading comes before waitpid because a child that fills the pipe blocks until someone drains
    // it.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            run.out.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace korvane
