#include "converter/monitors/progress_monitors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/job/temp_files.h"

namespace korvane {

namespace {

std::string TempFile(const JobState& job, const char* suffix) {
    return TempFileName(job.workdir, job.fileprefix, suffix);
}

std::optional<int> RaiseOnly(int value, int current) {
    if (current >= value) {
        return std::nullopt;
    }
    return value;
}

// Percent of done against expected, rounded down, at most 100; nothing when the expectation is
// no positive number (a film of unknown length, say).
std::optional<int> PercentOf(double done, double expected) {
    if (!(expected > 0)) {
        return std::nullopt;
    }
    const double value = std::floor(done / expected * 100.0);
    return value > 100 ? 100 : static_cast<int>(value);
}

std::optional<int> GrowingFile(const std::string& path, double expected, int current) {
    if (!FileExists(path)) {
        return std::nullopt;
    }
    const std::optional<int> value = PercentOf(BigFileSize(path), expected);
    return value ? RaiseOnly(*value, current) : std::nullopt;
}

// Reads length bytes at offset; fewer when the file is shorter, "" when it cannot be read.
std::string ReadAt(const std::string& path, off_t offset, size_t length) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, length - got, offset + off_t(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

// The N bytes of the run log that end just before its final byte: a tool that is still writing
// may have left that byte in the middle of a line ending. A log of N bytes or fewer gives N
// spaces, as nothing is read then.
std::string RunLogWindow(const JobState& job, size_t N) {
    const std::string log = TempFile(job, ".dos.txt");
    const double size = BigFileSize(log);
    if (size <= static_cast<double>(N)) {
        return std::string(N, ' ');
    }
    std::string window = ReadAt(log, static_cast<off_t>(size) - 1 - off_t(N), N);
    window.resize(N, ' ');
    return window;
}

std::string Without(std::string text, const std::string& characters) {
    std::string kept;
    for (char c : text) {
        if (characters.find(c) == std::string::npos) {
            kept += c;
        }
    }
    return kept;
}

std::string ZeroPad2(int i) {
    return i < 10 ? "0" + std::to_string(i) : std::to_string(i);
}

}  // namespace

std::optional<int> ac3progress(const JobState& job, int current) {
    // 125 bytes per kilobit: the size of a constant-bit-rate AC3 stream of that length.
    const double expected = double(job.movielength) * double(job.ac3bitrate) * 125.0;
    return GrowingFile(TempFile(job, ".ac3"), expected, current);
}

std::optional<int> pcmprogress(const JobState& job, int current) {
    const double expected = double(job.movielength) * double(job.audchannels) * 98304.0;
    return GrowingFile(TempFile(job, ".lpcm"), expected, current);
}

std::optional<int> rarprogress(const JobState& job, int current) {
    (void)current;
    const std::string member = job.workdir + "/" + job.unrarfilename;
    if (!FileExists(member)) {
        return std::nullopt;
    }
    return PercentOf(BigFileSize(member), job.unrarfilesize);
}

std::optional<int> vdprogress(const JobState& job, const std::string& splitColumn, int current) {
    const std::optional<double> split = NumberText(splitColumn);
    double parts = 0;
    if (split && *split > 0) {
        parts = std::floor(job.finalsize / (*split * 1024.0)) + 1;
    }
    double total = 0;
    if (!split || *split <= 0 || parts <= 0) {
        total = BigFileSize(job.destfilename);
    } else {
        // Part i of "film.mpg" is "film.0i.mpg"; parts the writer has not reached count 0.
        const size_t ext = job.muxfileext.size();
        const std::string base = job.destfilename.size() >= ext
                                     ? job.destfilename.substr(0, job.destfilename.size() - ext)
                                     : std::string();
        for (int i = 0; i <= static_cast<int>(parts); ++i) {
            total += BigFileSize(base + ZeroPad2(i) + "." + job.muxfileext);
        }
    }
    if (!(job.finalsize > 0)) {
        return std::nullopt;
    }
    const double value = std::floor(total / job.finalsize * 100.0);
    if (value > 100) {
        return 100;
    }
    return RaiseOnly(static_cast<int>(value), current);
}

std::optional<int> meprogress(const JobState& job, int current) {
    const std::string window = RunLogWindow(job, 150);
    int value = 0;
    size_t start = 0;
    // The encoder redraws its status line with carriage returns: the last full one wins.
    while (start <= window.size()) {
        size_t end = window.find('\r', start);
        if (end == std::string::npos) {
            end = window.size();
        }
        const std::string piece = window.substr(start, end - start);
        if (piece.compare(0, 4, "Pos:") == 0) {
            const std::string inner = GetDelimitedField(1, GetDelimitedField(2, piece, "("), ")");
            if (EndsWith(inner, "%")) {
                value = static_cast<int>(NumberOf(inner.substr(0, inner.size() - 1)));
            }
            // Pictures read from a pipe have no known length: the encoder shows 0 % there, and
            // the position in seconds tells the progress through the film.
            const size_t seconds = piece.find('s');
            if (value == 0 && job.movielength > 0 && seconds != std::string::npos) {
                const double position = NumberOf(piece.substr(4, seconds - 4));
                value = std::min(99, static_cast<int>(position * 100 / job.movielength));
            }
        }
        start = end + 1;
    }
    return RaiseOnly(value, current);
}

std::optional<int> tsprogress(const JobState& job, int current) {
    const std::string text = TrimSpaces(Without(RunLogWindow(job, 16), std::string("\0\r", 2)));
    static const std::string kComplete = "% complete";
    if (EndsWith(text, kComplete)) {
        // The number of the last line: a log with bare line feeds (no carriage return to drop)
        // leaves the end of the line before inside the window, as in "e\n45.7% complete".
        const size_t lineFeed = text.rfind('\n');
        const std::string line = lineFeed == std::string::npos ? text : text.substr(lineFeed + 1);
        const double value = NumberOf(line.substr(0, line.size() - kComplete.size()));
        return RaiseOnly(static_cast<int>(value), current);
    }
    if (text.find(':') != std::string::npos && EndsWith(text, " sec")) {
        return 100;
    }
    return std::nullopt;
}

std::optional<int> xprogress(const JobState& job, int current) {
    (void)current;
    const std::string log = TempFile(job, ".dos.txt");
    const double size = BigFileSize(log);
    if (size < 2) {
        return std::nullopt;
    }
    // Only the end matters; a tail this long outlasts any run of trailing blanks.
    constexpr double kTail = 65536;
    const double from = size - 1 > kTail ? size - 1 - kTail : 0;
    const std::string text = TrimSpaces(
        Without(ReadAt(log, static_cast<off_t>(from), static_cast<size_t>(size - 1 - from)),
                std::string("\0", 1)));
    if (!EndsWith(text, "%")) {
        return std::nullopt;
    }
    size_t digits = 0;
    while (digits < text.size() - 1 &&
           std::isdigit(static_cast<unsigned char>(text[text.size() - 2 - digits]))) {
        ++digits;
    }
    if (digits < 1 || digits > 3) {
        return std::nullopt;
    }
    return std::atoi(text.substr(text.size() - 1 - digits, digits).c_str());
}

std::optional<int> m2splitprogress(const JobState& job, int current) {
    const std::string path = TempFile(job, ".m2split.txt");
    const double size = BigFileSize(path);
    if (size <= 0) {
        return std::nullopt;
    }
    // The joiner appends " N" per whole percent, so only the end is worth reading.
    constexpr double kTail = 4096;
    const double from = size > kTail ? size - kTail : 0;
    const std::string text =
        Without(ReadAt(path, static_cast<off_t>(from), static_cast<size_t>(size - from)),
                std::string("\0", 1));
    const std::string last = TrimSpaces(text.size() > 2 ? text.substr(text.size() - 2) : text);
    const std::optional<double> value = NumberText(last);
    if (!value || std::floor(*value) <= 0 || std::floor(*value) > 100) {
        return std::nullopt;
    }
    return RaiseOnly(static_cast<int>(std::floor(*value)), current);
}

std::optional<int> ProgressTick(Monitor monitor, const JobState& job,
                                const std::string& splitColumn, int current) {
    switch (monitor) {
        case Monitor::ac3progress:
            return ac3progress(job, current);
        case Monitor::pcmprogress:
            return pcmprogress(job, current);
        case Monitor::rarprogress:
            return rarprogress(job, current);
        case Monitor::vdprogress:
            return vdprogress(job, splitColumn, current);
        case Monitor::meprogress:
            return meprogress(job, current);
        case Monitor::tsprogress:
            return tsprogress(job, current);
        case Monitor::xprogress:
            return xprogress(job, current);
        case Monitor::m2splitprogress:
            return m2splitprogress(job, current);
    }
    return std::nullopt;
}

}  // namespace korvane
