#include "converter/job/job_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/path_helpers.h"
#include "common/printable_text.h"
#include "common/text_helpers.h"
#include "converter/queue/output_record.h"

namespace korvane {

namespace {

// Of each stream of a tool run the log keeps its first and its last bytes.
constexpr int64_t kHeadBytes = 16 * 1024;
constexpr int64_t kTailBytes = 48 * 1024;
// Past this size a log takes no more tool output.
constexpr int64_t kLogLimit = 16 * 1024 * 1024;
// The source's part of a log's name, in bytes.
constexpr size_t kNameBytes = 160;

std::atomic<bool> pruned{false};
std::atomic<bool> warned{false};

std::string LocalTime(std::time_t when, const char* format) {
    std::tm parts{};
    ::localtime_r(&when, &parts);
    char text[64];
    const size_t size = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, size);
}

bool SafeByte(unsigned char c, bool utf8) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == '_' || (utf8 && c >= 0x80);
}

// The time of day in front of each of korvane's own lines.
std::string Stamp() {
    return "[" + LocalTime(std::time(nullptr), "%H:%M:%S") + "] ";
}

std::string ReadAt(int fd, off_t from, int64_t size) {
    std::string text(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, from + off_t(got));
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    text.resize(got);
    return text;
}

}  // namespace

std::string JobLogFolder() {
    return KorvaneStateFolder() + "/logs";
}

std::string JobLogName(std::time_t started, const std::string& source) {
    std::string name = FileNameOf(source);
    const bool utf8 = IsUtf8(name);
    for (char& c : name) {
        if (!SafeByte(static_cast<unsigned char>(c), utf8)) {
            c = '_';
        }
    }
    if (name.size() > kNameBytes) {
        size_t cut = kNameBytes;
        // Never inside a UTF-8 sequence: back to the byte that starts one.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    if (name.empty() || name.front() == '.') {
        name.insert(0, "job");  // no hidden file, no name of dots
    }
    return LocalTime(started, "%Y-%m-%d_%H%M%S_") + name + ".log";
}

bool IsJobLogName(const std::string& name) {
    // "YYYY-MM-DD_HHMMSS_" + at least one byte + ".log"
    constexpr std::string_view kShape = "dddd-dd-dd_dddddd_";
    if (name.size() < kShape.size() + 5 || !EndsWith(name, ".log")) {
        return false;
    }
    for (size_t i = 0; i < kShape.size(); ++i) {
        const char c = name[i];
        if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) {
            return false;
        }
    }
    return true;
}

namespace {

// The logs folder itself: -1 when it, or korvane's folder that holds it, is a link (the
// folders above are the user's to arrange).
int OpenRealFolder(const std::string& folder) {
    const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    const int parent =
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent < 0) {
        return -1;
    }
    const int fd =
        ::openat(parent, path.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(parent);
    errno = error;
    return fd;
}

// True when the regular file name in dirfd starts with the first line every job log has.
bool StartsAsJobLog(int dirfd, const std::string& name) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    char head[64];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        got = ::pread(fd, head, sizeof head, 0);
    }
    ::close(fd);
    if (got <= 0) {
        return false;
    }
    // "[HH:MM:SS] korvane job log\n"
    const std::string_view line(head, size_t(got));
    return line.size() >= 11 + kJobLogFirstLine.size() + 1 && line[0] == '[' &&
           line.substr(9, 2) == "] " &&
           line.substr(11, kJobLogFirstLine.size()) == kJobLogFirstLine &&
           line[11 + kJobLogFirstLine.size()] == '\n';
}

}  // namespace

int PruneJobLogs(const std::string& folder, std::time_t cutoff) {
    const int dirfd = OpenRealFolder(folder);
    if (dirfd < 0) {
        return 0;
    }
    DIR* dir = ::fdopendir(dirfd);
    if (dir == nullptr) {
        ::close(dirfd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsJobLogName(name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_mtime >= cutoff || !StartsAsJobLog(dirfd, name)) {
            continue;
        }
        removed += ::unlinkat(dirfd, name.c_str(), 0) == 0;
    }
    ::closedir(dir);
    return removed;
}

std::string LoggedOutput(std::string_view head, std::string_view tail, int64_t leftout) {
    std::string text(head);
    if (leftout > 0) {
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += "[... " + std::to_string(leftout) + " bytes left out ...]\n";
    }
    text += tail;
    std::string kept;
    kept.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);  // a CR LF line end
        }
        // A progress line redrawn in place: what the terminal showed last.
        if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos) {
            line.remove_prefix(cr + 1);
        }
        // NULs go; every other control character is written as an escape, so a tool's words
        // can neither forge a line nor retitle, clear or move the terminal that shows the log.
        std::string visible;
        for (char c : line) {
            if (c != '\0') {
                visible += c;
            }
        }
        kept += PrintableText(visible);
        kept += '\n';
        start = end + 1;
    }
    return kept;
}

std::string QuotedCommand(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) {
            line += ' ';
        }
        bool plain = !arg.empty();
        for (char c : arg) {
            plain = plain && (SafeByte(static_cast<unsigned char>(c), false) || c == '/' ||
                              c == ':' || c == '=' || c == ',' || c == '+' || c == '@');
        }
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        for (size_t i = 0; i < arg.size(); ++i) {
            const char c = arg[i];
            const auto byte = static_cast<unsigned char>(c);
            const bool c1 = byte == 0xc2 && i + 1 < arg.size() &&
                            static_cast<unsigned char>(arg[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(arg[i + 1]) <= 0x9f;
            if (c == '\'') {
                line += "'\\''";
            } else if (c == '\n') {
                line += "'$'\\n''";  // a line break cannot forge a line of the log
            } else if (byte < 0x20 || byte == 0x7f || c1) {
                // Other controls (ESC, CR, a C1 character of UTF-8) as the shell's $'\xNN': the
                // line still reads back as the command, and drives no terminal.
                char escape[32];
                if (c1) {
                    std::snprintf(escape, sizeof escape, "'$'\\xc2\\x%02x''",
                                  static_cast<unsigned char>(arg[++i]));
                } else {
                    std::snprintf(escape, sizeof escape, "'$'\\x%02x''", byte);
                }
                line += escape;
            } else {
                line += c;
            }
        }
        line += '\'';
    }
    return line;
}

JobLog::~JobLog() {
    close();
}

bool JobLog::open(const std::string& folder, const std::string& source, std::time_t started) {
    close();
    path_.clear();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!pruned.exchange(true)) {
        PruneJobLogs(folder, std::time(nullptr) - std::time_t(kJobLogDays) * 24 * 60 * 60);
    }
    const std::string name = JobLogName(started, source);
    const std::string stem = name.substr(0, name.size() - 4);
    // A logs folder that is a link (or lies behind one) is not korvane's: no log goes there.
    const int dirfd = OpenRealFolder(folder);
    int error = errno;
    // Two jobs of one second and one name get a log each; an existing file is never taken.
    for (int n = 1; dirfd >= 0 && n <= 100 && fd_ < 0; ++n) {
        const std::string file = n == 1 ? name : stem + "_" + std::to_string(n) + ".log";
        fd_ = ::openat(dirfd, file.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
        error = errno;
        if (fd_ >= 0) {
            path_ = folder + "/" + file;
        } else if (error != EEXIST) {
            break;
        }
    }
    if (dirfd >= 0) {
        ::close(dirfd);
    }
    if (fd_ < 0) {
        if (!warned.exchange(true)) {
            std::fprintf(stderr,
                         "korvane: cannot write a job log in %s: %s; jobs go on without one\n",
                         PrintableText(folder).c_str(), std::strerror(error));
        }
        return false;
    }
    written_ = 0;
    // The mark pruning knows a log of korvane's by.
    line(kJobLogFirstLine);
    return true;
}

void JobLog::write(std::string_view text) {
    if (fd_ < 0) {
        return;
    }
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;  // a full disk costs the log its end, never the job
        }
        text.remove_prefix(size_t(n));
        written_ += n;
    }
}

void JobLog::line(std::string_view text) {
    write(Stamp() + PrintableText(std::string(text)) + "\n");
}

void JobLog::command(const std::vector<std::string>& argv) {
    write("\n" + Stamp() + "$ " + QuotedCommand(argv) + "\n");
}

void JobLog::output(std::string_view label, int fd) {
    struct stat st {};
    if (fd_ < 0 || fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) {
        return;
    }
    if (written_ >= kLogLimit) {
        write("--- " + std::string(label) + ": " + std::to_string(st.st_size) +
              " bytes, left out: the log is full ---\n");
        return;
    }
    const int64_t size = st.st_size;
    std::string text;
    if (size <= kHeadBytes + kTailBytes) {
        text = LoggedOutput(ReadAt(fd, 0, size), {}, 0);
    } else {
        text = LoggedOutput(ReadAt(fd, 0, kHeadBytes),
                            ReadAt(fd, off_t(size - kTailBytes), kTailBytes),
                            size - kHeadBytes - kTailBytes);
    }
    write("--- " + std::string(label) + " ---\n" + text);
}

void JobLog::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void JobLog::discard() {
    close();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace korvane
