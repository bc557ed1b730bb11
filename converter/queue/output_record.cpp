/*
 * Keeps an append-only text record of which source an output was made from. RecordOutput adds one
 * line with the output, the source and the joined parts, separated by tabs; RecordedOrigin reads
 * the whole file back, and MadeFrom compares the source it finds. Both sides put paths through
 * RecordedPath first, so that a relative and an absolute spelling can match. BaseStatus stands
 * apart and only trims a status text.
 */
#include "converter/queue/output_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/printable_text.h"
#include "common/regular_file.h"
#include "converter/queue/record_fields.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

std::string StateHome() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over, as the XDG rules ask; without HOME too, the path
    // starts at the current folder.
    if (xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state";
}

std::atomic<bool> warned{false};

// Told once a run: without the record korvane still converts, it only never deletes a source
// or replaces an output on the record's word.
void WarnUnusable(const std::string& file, int error) {
    // exchange sets the flag and returns its old value in one step, so of several threads only one
    // prints.
    if (warned.exchange(true)) {
        return;
    }
    const std::string why =
        error == EINVAL ? "it is not a regular file" : std::string(std::strerror(error));
    std::fprintf(stderr,
                 "korvane: cannot use the record of outputs %s (%s); korvane goes on without it\n",
                 PrintableText(file).c_str(), why.c_str());
}

}  // namespace

std::string KorvaneStateFolder() {
    return StateHome() + "/korvane";
}

std::string OutputRecordPath() {
    return KorvaneStateFolder() + "/outputs";
}

// Works on the text alone: "/films/x/../a.mpg" becomes "/films/a.mpg", the file need not exist,
// and symbolic links are not resolved.
std::string RecordedPath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

bool RecordOutput(const std::string& output, const OutputOrigin& origin) {
    const std::string file = OutputRecordPath();
    std::error_code ec;
    // ec is not read: if the folder is missing and cannot be made, the open below fails and
    // RecordOutput returns false.
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string line =
        EscapedField(RecordedPath(output)) + "\t" + EscapedField(RecordedPath(origin.source));
    for (const std::string& part : origin.madefrom) {
        line += "\t" + EscapedField(RecordedPath(part));
    }
    line += "\n";
    // One write of a whole line in append mode: two korvanes never interleave their notes.
    const int fd = OpenRegularFile(file, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) {
        WarnUnusable(file, errno);
        return false;
    }
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

std::optional<OutputOrigin> RecordedOrigin(const std::string& output) {
    const std::string file = OutputRecordPath();
    const int fd = OpenRegularFile(file, O_RDONLY);
    if (fd < 0) {
        // A missing file is the normal state before the first output, so it brings no warning.
        if (errno != ENOENT) {
            WarnUnusable(file, errno);
        }
        return std::nullopt;
    }
    const std::string text = ReadWhole(fd);
    ::close(fd);
    const std::string key = RecordedPath(output);
    std::optional<OutputOrigin> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields = LineFields(line);
        // Lines without both an output and a source are skipped; the key has the same form as the
        // stored path.
        if (fields.size() < 2 || fields[0] != key) {
            continue;
        }
        OutputOrigin origin;
        origin.source = fields[1];
        origin.madefrom.assign(fields.begin() + 2, fields.end());
        found = std::move(origin);  // the last note counts
    }
    return found;
}

bool MadeFrom(const std::string& output, const std::string& source) {
    const std::optional<OutputOrigin> origin = RecordedOrigin(output);
    return origin && origin->source == RecordedPath(source);
}

}  // namespace korvane

namespace korvane {

std::string BaseStatus(const std::string& status) {
    // "Completed, saved as film (2).mpg" gives "Completed"; a status without the note comes back
    // whole.
    const size_t at = status.find(kSavedAs);
    return at == std::string::npos ? status : status.substr(0, at);
}

}  // namespace korvane
