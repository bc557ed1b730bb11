#include "spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

constexpr int kErrorFd = 3;

// Runs in the child between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void ExecChild(char* const* args, const ChildIo& io, int errorPipe, bool detach,
                            pid_t parent) {
    if (!detach) {
        // The tool dies with the program that started it: a korvane that is killed leaves no
        // encoder or muxer writing on. A parent that died before this call is caught below.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
    }
    if (detach) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(errorPipe, &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild > 0) {
            ::_exit(0);
        }
    }
    // A process group of its own: a Ctrl-C meant for korvane does not reach the tool, which
    // korvane then stops itself, the same way as its Stop button does.
    ::setpgid(0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &dfl, nullptr);
        }
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Lift the sources above the standard numbers first so that no dup2 clobbers another.
    const int sources[3] = {io.in, io.out, io.err};
    int lifted[3];
    for (int i = 0; i < 3; ++i) {
        lifted[i] = sources[i] >= 0 ? ::fcntl(sources[i], F_DUPFD_CLOEXEC, 10)
                                    : ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY | O_CLOEXEC);
    }
    const int errorFd = ::fcntl(errorPipe, F_DUPFD_CLOEXEC, 10);
    for (int i = 0; i < 3; ++i) {
        if (lifted[i] >= 0) {
            ::dup2(lifted[i], i);
        } else {
            ::close(i);
        }
    }
    ::dup3(errorFd, kErrorFd, O_CLOEXEC);
    ::close_range(kErrorFd + 1, ~0u, 0);

    ::execv(args[0], args);
    const int error = errno;
    (void)!::write(kErrorFd, &error, sizeof error);
    ::_exit(127);
}

pid_t Start(const std::vector<std::string>& argv, const ChildIo& io, bool detach) {
    if (argv.empty() || argv[0].empty()) {
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(errorPipe[0]);
        ExecChild(args.data(), io, errorPipe[1], detach, parent);
    }
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        return -1;
    }
    // The pipe closes on a successful exec and carries errno when it failed.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (detach || got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return got > 0 ? -1 : pid;
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const ChildIo& io) {
    return Start(argv, io, false);
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    return Start(argv, {}, true) > 0;
}

}  // namespace korvane
