#include "converter/queue/saved_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "korvane queue 1";

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

std::string SavedQueuePath() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg == '/') {
        return std::string(xdg) + "/korvane/queue";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/korvane/queue";
}

bool SaveQueue(const JobQueue& queue, const std::string& running, const std::string& path) {
    std::string text = std::string(kHeader) + "\n";
    {
        const JobQueue::Lock hold = queue.lock();
        for (int position = 1; position <= queue.count(); ++position) {
            const JobRow& row = *queue.at(position);
            std::array<std::string, kJobColumns> columns = row.columns;
            if (row.key == running) {
                columns[colStatus] = "Queued";
            }
            for (const std::string& column : columns) {
                text += Escaped(column) + "\t";
            }
            text += Escaped(row.key == running ? std::string() : row.reason) + "\t" +
                    Escaped(row.log) + "\n";
        }
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string fresh = path + ".new";
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

int LoadQueue(JobQueue& queue, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return 0;
    }
    int read = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() != size_t(kJobColumns) + 2) {
            continue;
        }
        std::array<std::string, kJobColumns> columns;
        std::copy(fields.begin(), fields.begin() + kJobColumns, columns.begin());
        const std::optional<std::string> key = queue.add(columns);
        if (!key) {
            break;
        }
        queue.setReason(*key, fields[kJobColumns]);
        queue.setLog(*key, fields[kJobColumns + 1]);
        ++read;
    }
    return read;
}

}  // namespace korvane
