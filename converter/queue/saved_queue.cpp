#include "converter/queue/saved_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "converter/queue/output_record.h"
#include "converter/queue/record_fields.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "korvane queue 1";
constexpr std::string_view kWasRunning = "running";

}  // namespace

std::string SavedQueuePath() {
    return KorvaneStateFolder() + "/queue";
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
                text += EscapedField(column) + "\t";
            }
            text += EscapedField(row.key == running ? std::string() : row.reason) + "\t" +
                    EscapedField(row.log);
            // A file of an earlier version has no such field: its rows count as waiting.
            text += row.key == running ? std::string("\t") + std::string(kWasRunning) + "\n"
                                       : std::string("\n");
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

int LoadQueue(JobQueue& queue, const std::string& path, std::string* interrupted) {
    if (interrupted) {
        interrupted->clear();
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return 0;
    }
    int read = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = LineFields(line);
        const bool wasRunning =
            fields.size() == size_t(kJobColumns) + 3 && fields.back() == kWasRunning;
        if (fields.size() != size_t(kJobColumns) + 2 && !wasRunning) {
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
        if (wasRunning && interrupted) {
            *interrupted = *key;
        }
        ++read;
    }
    return read;
}

}  // namespace korvane
