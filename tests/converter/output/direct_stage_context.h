/*
 * Starts each tool as a child process, waits for it to end and keeps its output in one log file,
 * which each new run empties. Command lines, status texts and started monitors are recorded in
 * public members for a test to look at, and a test sets stop to make stoprequested() true.
 */
#pragma once

// A stage context that runs the real tools directly, without a worker: what the stage
// tests drive the encoder and the splitter with.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/spawn.h"
#include "converter/job/stage_context.h"

namespace korvane::test {

class DirectStageContext : public StageContext {
  public:
    explicit DirectStageContext(std::string runlog) : runlog_(std::move(runlog)) {}

    // Logs the error stream or the standard output, as errstream says. The result is 0 if the
    // process could not be started, the exit code as a signed byte (255 becomes -1), or 128 plus
    // the signal's number (SIGKILL, 9, gives 137).
    int run(const std::vector<std::string>& argv, bool errstream) override {
        commands.push_back(argv);
        failed_ = false;
        const int log = ::open(runlog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ChildIo io;
        (errstream ? io.err : io.out) = log;
        const pid_t pid = SpawnProcess(argv, io);
        ::close(log);
        if (pid < 0) {
            return 0;
        }
        if (onstart) {
            onstart(pid);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status))
                                 : 128 + WTERMSIG(status);
    }
    int runpipe(const std::vector<std::string>& producer,
                const std::vector<std::string>& consumer) override {
        commands.push_back(producer);
        commands.push_back(consumer);
        failed_ = false;
        const int log = ::open(runlog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int fds[2];
        // Close-on-exec keeps stray pipe ends out of the children: a consumer that inherited the
        // write end would never see the end of its input.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ::close(log);
            return 0;
        }
        const pid_t reader = SpawnProcess(consumer, {fds[0], log, log});
        ::close(fds[0]);
        // The producer starts only if the consumer did. The parent then closes its own write end,
        // as the consumer would otherwise wait for more input for good.
        const pid_t writer = reader > 0 ? SpawnProcess(producer, {-1, fds[1], -1}) : -1;
        ::close(fds[1]);
        ::close(log);
        if (writer > 0 && onstart) {
            onstart(writer);
        }
        const int code = writer > 0 ? Wait(writer) : 0;
        const int readercode = reader > 0 ? Wait(reader) : 0;
        // The producer's code is returned and the consumer's shows in toolfailed(): with codes 0
        // and 1 the caller gets 0 and toolfailed() is true.
        failed_ = readercode != 0;
        return code;
    }
    bool toolfailed() const override { return failed_; }
    std::string runlog(bool remove) override {
        std::string text = ReadWholeFile(runlog_);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (remove) {
            RemoveFile(runlog_);
        }
        return text;
    }
    std::string runlogpath() const override { return runlog_; }
    void status(const std::string& text) override { statuses.push_back(text); }
    void startprogress(Monitor monitor) override { started.push_back(monitor); }
    void endprogress(Monitor) override {}
    void bar(int) override {}
    bool stoprequested() const override { return stop; }

    // runpipe() adds two entries, the producer before the consumer.
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> statuses;
    std::vector<Monitor> started;
    bool stop = false;
    // Called with each tool's process id once it runs (a test may stop it there).
    std::function<void(pid_t)> onstart;

  private:
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status))
                                 : 128 + WTERMSIG(status);
    }
    std::string runlog_;
    bool failed_ = false;
};

}  // namespace korvane::test
