/*
 * Writes the job queue to a text file and reads it back at a later start. The file is a header
 * line, then one line per row: the columns, the reason, the log and, for the job that was running,
 * a marker. SaveQueue and LoadQueue must agree on that layout, as the number of fields is what
 * tells a whole row from a damaged one. LoadQueue comes first in a run: its result says whether
 * SaveQueue may write to the path at all.
 */
#include "converter/queue/saved_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/regular_file.h"
#include "converter/queue/output_record.h"
#include "converter/queue/record_fields.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Compared as a whole line on loading: under any other first line no row is read and the file is
// set aside.
constexpr std::string_view kHeader = "korvane queue 1";
constexpr std::string_view kWasRunning = "running";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string SavedQueuePath() {
    return KorvaneStateFolder() + "/queue";
}

bool SaveQueue(const JobQueue& queue, const std::string& running, const std::string& path) {
    std::string text = std::string(kHeader) + "\n";
    {
        // The lock is held only while the text is built; the slow disk work below runs without it.
        const JobQueue::Lock hold = queue.lock();
        for (int position = 1; position <= queue.count(); ++position) {
            const JobRow& row = *queue.at(position);
            // The status is changed in a copy, so the row in the queue still shows its job as
            // running.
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
    // The new file lies in the same folder as the old one, since rename cannot cross file systems.
    const std::string fresh = path + ".new";
    if (OtherThanRegularAt(path)) {
        return false;  // renaming over it would replace the user's FIFO, device or link
    }
    const int fd = OpenRegularFile(fresh, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        return false;
    }
    // A short write, as on a full disk, counts as a failure just like an error.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data must be on disk before the rename; otherwise a power cut could leave the queue's
    // name on an empty or partial file. The call stands first so that it runs even after a failed
    // write.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

namespace {

// Renames path to a free name beside it ("queue.unread-20261218-103000", then "-2", ...),
// never over another file: the new name, or "" when it cannot be renamed.
std::string SetAside(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    // The stamp counts whole seconds, so a second file set aside within the same second needs the
    // "-2" ending.
    for (int n = 1; n <= 100; ++n) {
        const std::string aside =
            path + ".unread-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
        // RENAME_NOREPLACE makes the test for a free name and the rename one step, so a file
        // created in between is not lost. Only EEXIST is worth another name; a different error
        // would meet the next one too.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

}  // namespace

QueueLoad LoadQueue(JobQueue& queue, const std::string& path) {
    QueueLoad load;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        // No file at all is the normal first start: no rows, no problem, and saving stays allowed.
        if (errno != ENOENT) {
            load.problem = "The saved queue " + path + " cannot be read (" +
                           (errno == EINVAL ? std::string("it is not a regular file")
                                            : std::string(std::strerror(errno))) +
                           "); korvane leaves it as it is and keeps no queue this run.";
            load.writable = false;
        }
        return load;
    }
    std::string text = ReadWhole(fd);
    ::close(fd);
    // A file passed through an editor may have gained a byte-order mark and CR LF line ends.
    if (text.rfind(kByteOrderMark, 0) == 0) {
        text.erase(0, kByteOrderMark.size());
    }
    std::string damage;
    size_t start = 0;
    // Hands out one line per call and returns false at the end of the text. A last line without
    // its line end is still returned, but sets damage, so the loop below stops before adding it.
    const auto next = [&](std::string& line) {
        if (start >= text.size()) {
            return false;
        }
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            damage = "its last row is cut short";  // every row is written with its line end
            end = text.size();
        }
        line = text.substr(start, end - start);
        // EscapedField writes a carriage return within a field as an escape, so a raw one here
        // belongs to the line end.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        return true;
    };
    std::string line;
    // An empty text also lands here, but leaves damage empty and so counts as an empty queue.
    if (!next(line) || line != kHeader) {
        damage = text.empty() ? "" : "it is not a queue of this version of korvane";
    } else {
        while (next(line) && damage.empty()) {
            const std::vector<std::string> fields = LineFields(line);
            // With 26 columns a row has 28 fields (columns, reason, log), or 29 with the marker
            // last. Any other count is damage, and this check must come before the copy and the
            // indexing below.
            const bool wasRunning =
                fields.size() == size_t(kJobColumns) + 3 && fields.back() == kWasRunning;
            if (fields.size() != size_t(kJobColumns) + 2 && !wasRunning) {
                damage = "a row of it is damaged";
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
            if (wasRunning) {
                // This is the key the row was given just now, not the one it had when saved.
                load.interrupted = *key;
            }
            ++load.rows;
        }
    }
    if (damage.empty()) {
        return load;
    }
    // What korvane cannot read whole is kept under a name of its own, never written over: the
    // user can still take their rows from it.
    const std::string aside = SetAside(path);
    load.problem = "The saved queue could not be read whole (" + damage + ").";
    // Once the file is renamed its path is free and later saves may use it. If it could not be
    // moved, a save would replace the user's only copy, so writing is turned off.
    if (aside.empty()) {
        load.writable = false;
        load.problem += " korvane leaves " + path + " as it is and saves no queue this run.";
    } else {
        load.problem +=
            " It was kept as " + aside +
            (load.rows > 0 ? "; the rows that could be read are back in the queue." : ".");
    }
    return load;
}

}  // namespace korvane
