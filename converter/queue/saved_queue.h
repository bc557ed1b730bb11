#pragma once

// The window's queue kept across restarts: every row with its settings (the 26 columns), its
// reason and its log, in the user's state folder ($XDG_STATE_HOME/korvane/queue, else
// ~/.local/state/korvane/queue).

#include <string>

#include "converter/queue/job_queue.h"

namespace korvane {

std::string SavedQueuePath();

// Writes the rows in their order, replacing the file whole (a new file renamed over the old
// one). The row whose key is running is written "Queued", marked as the one that was running:
// if korvane dies during its job, the next start knows. False when the file cannot be written.
bool SaveQueue(const JobQueue& queue, const std::string& running, const std::string& path);

struct QueueLoad {
    int rows = 0;             // rows appended to the queue
    std::string interrupted;  // key of the row that was running when the file was written
    std::string problem;      // what the window tells the user; "" when all went well
    bool writable = true;     // false: SaveQueue must leave path alone this run
};

// Appends the saved rows to queue (with keys of this run). A missing or empty file gives none;
// CR LF line ends and a byte-order mark are read. A file that cannot be read whole (another
// version's, a damaged or cut row) is renamed aside, never written over, and the rows read
// before the damage are appended. What stands at path and is not a regular file is neither
// read nor, this run, written.
QueueLoad LoadQueue(JobQueue& queue, const std::string& path);

}  // namespace korvane
