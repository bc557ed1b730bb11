// A tool run beside the job's current one (side_run.h).

#include "converter/job/side_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "common/file_helpers.h"
#include "common/spawn.h"
#include "converter/job/worker.h"

namespace korvane {

namespace {

constexpr int kStallCheckMs = 1000;

int OpenOutput(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

off_t SizeOf(int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

// What the tool has written so far through any descriptor, as the kernel counts it.
uint64_t WrittenBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return 0;
}

// The last line with text of an error output, at most 300 characters of it.
std::string LastErrorLine(const std::string& path) {
    std::string text = ReadWholeFile(path);
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::replace(text.begin(), text.end(), '\0', '\n');
    const size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos) {
        return "";
    }
    const size_t start = text.rfind('\n', end);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end + 1 - from);
    constexpr size_t kMaxLine = 300;
    return line.size() > kMaxLine ? line.substr(0, kMaxLine) + "..." : line;
}

}  // namespace

SideRun::SideRun(Form1& job, const std::vector<std::string>& argv, std::string_view suffix)
    : job_(job),
      outPath_(job.tempFile(std::string(suffix))),
      errPath_(job.tempFile(std::string(suffix) + ".err")) {
    out_ = OpenOutput(outPath_);
    err_ = OpenOutput(errPath_);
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
    }
    end();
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
        end();
        return "";
    }
    using Clock = std::chrono::steady_clock;
    // While it is waited for it is the job's running tool: Stop and Pause reach it.
    job_.runningprocid = pid_;
    job_.runningthrid = pid_;
    const auto written = [&] { return WrittenBy(pid_) + uint64_t(SizeOf(out_) + SizeOf(err_)); };
    uint64_t seen = written();
    auto lastProgress = Clock::now();
    while (job_.MultiWait(kStallCheckMs, {pid_}) == Form1::kWaitTimeout) {
        const uint64_t now = written();
        if (now != seen || job_.window().pauseCaption() == "Resume" || job_.stopproc) {
            seen = now;
            lastProgress = Clock::now();
        } else if (!stalled_ &&
                   Clock::now() - lastProgress >= std::chrono::seconds(job_.stalllimit)) {
            stalled_ = true;
            failed_ = true;
            reason_ = "wrote nothing for " + std::to_string(job_.stalllimit) +
                      " seconds and was ended as hung";
            ::killpg(pid_, SIGKILL);
            ::killpg(pid_, SIGCONT);
        }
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
                const char* name = ::sigabbrev_np(sig);
                reason_ = "ended by signal " + std::to_string(sig) + " (" +
                          (name ? std::string("SIG") + name : "unknown") + ")";
            }
        }
    }
    if (reason_.empty()) {
        reason_ = LastErrorLine(errPath_);
    }
    std::string text = ReadWholeFile(outPath_);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    end();
    return text;
}

}  // namespace korvane
