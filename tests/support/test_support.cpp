/*
 * Gives the tests scratch folders, child processes and whole-file reads and writes. Run is the
 * core: it feeds a child its input and collects both output streams in one poll loop, while Ffmpeg
 * and Ffprobe put fixed options before the caller's and hand the list to it. The folder functions
 * take a path from the environment first and otherwise build on ProgramFolder().
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "common/spawn.h"
#include "common/system_helpers.h"

namespace korvane::test {

TempDir::TempDir() {
    std::string pattern = TempFolderPath() + "/korvane-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors go into ec, as a destructor must not throw.
    std::error_code ec;
    // A test may leave a read-only folder behind; make it writable so that it can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left out because permissions() follows them and would change a folder outside
        // this tree. The mode is set before increment(), which is what opens the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string StateHome() {
    const char* home = std::getenv("XDG_STATE_HOME");
    return home ? home : "";
}

RunResult Run(const std::vector<std::string>& argv, const std::string& input) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    RunResult result;
    // This process closes its copies of the child's ends right after the start: while it held
    // out[1] or err[1], reading would never meet the end and the loop below would not finish.
    const pid_t pid = SpawnProcess(argv, {in[0], out[1], err[1]});
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        result.err = "cannot start " + (argv.empty() ? std::string() : argv[0]);
        return result;
    }
    size_t written = 0;
    int inFd = in[1];
    // With nothing to send, closing at once lets the child read end-of-file instead of waiting.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    // The three pipes are served together: writing the whole input first could lock up with a
    // child that has filled its output pipe and waits for a reader.
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3] = {{out[0], outOpen ? short(POLLIN) : short(0), 0},
                         {err[0], errOpen ? short(POLLIN) : short(0), 0},
                         {inFd, short(POLLOUT), 0}};
        // A poll cut short by a signal leaves revents at zero, so the round does nothing and the
        // loop polls again.
        if (::poll(fds, inFd >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents) {
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, size_t(got));
                } else if (got == 0 || errno != EINTR) {
                    (i == 0 ? outOpen : errOpen) = false;
                }
            }
        }
        if (inFd >= 0 && fds[2].revents) {
            const ssize_t put = ::write(inFd, input.data() + written, input.size() - written);
            if (put > 0) {
                written += size_t(put);
            }
            // A full pipe or a signal just waits for the next round; another error gives up the
            // rest of the input. Closing after the last byte tells the child that its input has
            // ended.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGSEGV (11) gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

namespace {
// A variable set to nothing counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}
}  // namespace

std::string BinDir() {
    return EnvOr("KORVANE_BIN", ProgramFolder() + "/../bin");
}
// Without KORVANE_TOOLS this follows KORVANE_BIN: /b there gives /b/tools.
std::string ToolsDir() {
    return EnvOr("KORVANE_TOOLS", BinDir() + "/tools");
}
std::string TestBinDir() {
    return EnvOr("KORVANE_TEST_BIN", ProgramFolder());
}
std::string ToolPath(const std::string& name) {
    return ToolsDir() + "/" + name;
}

bool Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel",
                                     "error",           "-nostdin",     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = Run(argv);
    if (r.exitCode != 0) {
        std::cerr << "ffmpeg failed (" << r.exitCode << "): " << r.err << "\n";
    }
    return r.exitCode == 0;
}

std::string Ffprobe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/ffprobe", "-v", "error", "-of", "default=nw=1"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv).out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as empty, which KitMonoFont relies on.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace korvane::test
