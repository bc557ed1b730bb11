// Output files, the hung-tool watch and the words for a run's end (tool_watch.h).

#include "converter/job/tool_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "converter/job/worker.h"

namespace korvane {

namespace {

// How often a running tool's output is looked at for the stall limit.
constexpr int kStallCheckMs = 1000;

// Bytes a process has written so far through any descriptor (a pipe, its output file, the run
// log); 0 when the kernel does not tell.
uint64_t WrittenBytes(pid_t pid) {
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

uint64_t WrittenSoFar(const std::vector<pid_t>& processes, const std::vector<int>& files) {
    uint64_t total = 0;
    for (pid_t pid : processes) {
        total += WrittenBytes(pid);
    }
    for (int fd : files) {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            total += uint64_t(st.st_size);
        }
    }
    return total;
}

}  // namespace

int OpenToolOutput(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool WaitEndingHung(Form1& job, const std::vector<pid_t>& processes,
                    const std::vector<int>& files) {
    using Clock = std::chrono::steady_clock;
    uint64_t written = WrittenSoFar(processes, files);
    auto lastProgress = Clock::now();
    bool hung = false;
    while (job.MultiWait(kStallCheckMs, processes) == Form1::kWaitTimeout) {
        const uint64_t now = WrittenSoFar(processes, files);
        if (now != written || job.window().pauseCaption() == "Resume" || job.stopproc) {
            // A paused tool writes nothing and is no hung one.
            written = now;
            lastProgress = Clock::now();
        } else if (!hung && Clock::now() - lastProgress >= std::chrono::seconds(job.stalllimit)) {
            hung = true;
            for (pid_t pid : processes) {
                ::killpg(pid, SIGKILL);
                ::killpg(pid, SIGCONT);
            }
        }
    }
    return hung;
}

std::string HungReason(int seconds) {
    return "wrote nothing for " + std::to_string(seconds) + " seconds and was ended as hung";
}

std::string SignalReason(int sig) {
    const char* name = ::sigabbrev_np(sig);
    return "ended by signal " + std::to_string(sig) + " (" +
           (name ? std::string("SIG") + name : "unknown") + ")";
}

namespace {

// "[mpeg2video @ 0x7fa38b3ffd20]MPEG-1/2 does not support 12479/500 fps": the library's tag
// with a memory address means nothing to the user; the words after it do.
std::string WithoutLibraryTag(const std::string& line) {
    if (line.starts_with("[")) {
        const size_t close = line.find(']');
        const size_t at = line.find(" @ 0x");
        if (close != std::string::npos && at != std::string::npos && at < close) {
            const size_t text = line.find_first_not_of(' ', close + 1);
            return text == std::string::npos ? line : line.substr(text);
        }
    }
    return line;
}

}  // namespace

std::string LastTextLine(int fd) {
    constexpr off_t kTail = 4096;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        return "";
    }
    const off_t tail = st.st_size > kTail ? st.st_size - kTail : 0;
    std::string text(size_t(st.st_size - tail), '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), tail);
    text.resize(got > 0 ? size_t(got) : 0);
    for (char& c : text) {
        if (c == '\r' || c == '\0') {
            c = '\n';
        }
    }
    const size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos) {
        return "";
    }
    const size_t start = text.rfind('\n', end);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = WithoutLibraryTag(text.substr(from, end + 1 - from));
    // An encoder that closes with "Could not open codec." said why on the line before.
    if (line == "Could not open codec." && start != std::string::npos) {
        const size_t before = text.find_last_not_of(" \t\n", start);
        if (before != std::string::npos) {
            const size_t open = text.rfind('\n', before);
            const size_t at = open == std::string::npos ? 0 : open + 1;
            line = WithoutLibraryTag(text.substr(at, before + 1 - at)) + " (" + line + ")";
        }
    }
    constexpr size_t kMaxLine = 300;
    return line.size() > kMaxLine ? line.substr(0, kMaxLine) + "..." : line;
}

std::string RunEnding(int code, bool failed, const std::string& reason) {
    std::string text = "exit code " + std::to_string(code);
    if (failed) {
        text += ", failed";
    }
    if (!reason.empty()) {
        text += ": " + reason;
    }
    return text;
}

}  // namespace korvane
