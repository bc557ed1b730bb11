#include "converter/queue/output_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "converter/queue/record_fields.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

std::string StateHome() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state";
}

}  // namespace

std::string KorvaneStateFolder() {
    return StateHome() + "/korvane";
}

std::string OutputRecordPath() {
    return KorvaneStateFolder() + "/outputs";
}

std::string RecordedPath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

bool RecordOutput(const std::string& output, const OutputOrigin& origin) {
    const std::string file = OutputRecordPath();
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string line =
        EscapedField(RecordedPath(output)) + "\t" + EscapedField(RecordedPath(origin.source));
    for (const std::string& part : origin.madefrom) {
        line += "\t" + EscapedField(RecordedPath(part));
    }
    line += "\n";
    // One write of a whole line in append mode: two korvanes never interleave their notes.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

std::optional<OutputOrigin> RecordedOrigin(const std::string& output) {
    std::ifstream in(OutputRecordPath(), std::ios::binary);
    const std::string key = RecordedPath(output);
    std::optional<OutputOrigin> found;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = LineFields(line);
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
    const size_t at = status.find(kSavedAs);
    return at == std::string::npos ? status : status.substr(0, at);
}

}  // namespace korvane
