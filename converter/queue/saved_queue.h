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

// Appends the saved rows to queue (with keys of this run); the number of rows read. A missing,
// foreign or damaged file gives none; a damaged line is left out. interrupted, when given,
// gets the key of the row that was running when the file was last written ("" for none: the
// last run ended its jobs before it went).
int LoadQueue(JobQueue& queue, const std::string& path, std::string* interrupted = nullptr);

}  // namespace korvane
