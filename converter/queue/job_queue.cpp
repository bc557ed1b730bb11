/*
 * Keeps the job list in order and guards it with one mutex, so that different threads can read and
 * change it. Rows are addressed by a 1-based position, which shifts when rows are removed or
 * moved, or by a key that stays with the row; key calls turn the key into a position first.
 * Methods call each other while holding the lock, so the same thread must be able to take it
 * again. Column edits and changes to the list's rows are reported through notify, with the lock
 * still held, whereas reasons, warnings, logs and update() are stored silently.
 */
#include "converter/queue/job_queue.h"

namespace korvane {

// Goes through assignment so that the other queue is locked before its members are read; an
// initialiser list would read them unlocked.
JobQueue::JobQueue(const JobQueue& other) {
    *this = other;
}

JobQueue& JobQueue::operator=(const JobQueue& other) {
    if (this != &other) {
        // Takes both mutexes together without deadlock, even if another thread is assigning the
        // same two queues the other way round. The observer is copied as well, so changes to the
        // copy are reported to it too.
        std::scoped_lock hold(mutex_, other.mutex_);
        rows_ = other.rows_;
        lastkey_ = other.lastkey_;
        running_ = other.running_;
        observer_ = other.observer_;
    }
    return *this;
}

std::optional<std::string> JobQueue::add(const std::array<std::string, kJobColumns>& columns) {
    const Lock hold = lock();
    // The limit counts keys handed out, not rows present: removing or clearing rows doesn't lower
    // lastkey_, so a key is not given to a second job.
    if (lastkey_ >= kMaxRows) {
        return std::nullopt;
    }
    JobRow row;
    row.key = "key" + std::to_string(lastkey_);
    row.columns = columns;
    ++lastkey_;
    rows_.push_back(std::move(row));
    notify(count(), -1);
    return rows_.back().key;
}

// Returns 0 for an unknown key, which at() and column() treat as no row. Position and key number
// drift apart: once "key0" is removed from a list of two, "key1" is at position 1.
int JobQueue::positionOf(const std::string& key) const {
    const Lock hold = lock();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].key == key) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

const JobRow* JobQueue::findByKey(const std::string& key) const {
    return at(positionOf(key));
}

JobRow* JobQueue::findByKey(const std::string& key) {
    const Lock hold = lock();
    const int position = positionOf(key);
    return position == 0 ? nullptr : &rows_[static_cast<size_t>(position - 1)];
}

const JobRow* JobQueue::at(int position) const {
    const Lock hold = lock();
    if (position < 1 || position > count()) {
        return nullptr;
    }
    return &rows_[static_cast<size_t>(position - 1)];
}

std::string JobQueue::column(int position, int col) const {
    const Lock hold = lock();
    const JobRow* row = at(position);
    // A bad position or column reads as empty text, so callers can compare the result without
    // checking first.
    if (!row || col < 0 || col >= kJobColumns) {
        return {};
    }
    return row->columns[static_cast<size_t>(col)];
}

std::string JobQueue::column(const std::string& key, int col) const {
    return column(positionOf(key), col);
}

bool JobQueue::setColumn(int position, int col, const std::string& text) {
    const Lock hold = lock();
    if (!at(position) || col < 0 || col >= kJobColumns) {
        return false;
    }
    JobRow& row = rows_[static_cast<size_t>(position - 1)];
    row.columns[static_cast<size_t>(col)] = text;
    // Clearing happens before notify, so an observer that reads the row on this change no longer
    // finds the old reason or warnings.
    if (col == colStatus && text == "Processing") {
        row.reason.clear();  // a job run again starts without the last run's reason
        row.warnings.clear();
    }
    notify(position, col);
    return true;
}

bool JobQueue::setColumn(const std::string& key, int col, const std::string& text) {
    return setColumn(positionOf(key), col, text);
}

bool JobQueue::setReason(const std::string& key, const std::string& reason) {
    const Lock hold = lock();
    const int position = positionOf(key);
    if (position == 0) {
        return false;
    }
    rows_[size_t(position - 1)].reason = reason;
    return true;
}

bool JobQueue::addWarning(const std::string& key, const std::string& warning) {
    const Lock hold = lock();
    const int position = positionOf(key);
    if (position == 0) {
        return false;
    }
    rows_[size_t(position - 1)].warnings.push_back(warning);
    return true;
}

bool JobQueue::setLog(const std::string& key, const std::string& path) {
    const Lock hold = lock();
    const int position = positionOf(key);
    if (position == 0) {
        return false;
    }
    rows_[size_t(position - 1)].log = path;
    return true;
}

// Only a job still waiting can be cancelled. The lock is held from the check to the change, so
// another thread can't start the job in between. An unknown key gives an empty status and is
// refused.
bool JobQueue::cancel(const std::string& key) {
    const Lock hold = lock();
    const int position = positionOf(key);
    if (column(position, colStatus) != "Queued") {
        return false;
    }
    return setColumn(position, colStatus, "Cancelled");
}

void JobQueue::setRunning(const std::string& key) {
    const Lock hold = lock();
    running_ = key;
}

std::string JobQueue::running() const {
    const Lock hold = lock();
    return running_;
}

bool JobQueue::retry(const std::string& key) {
    const Lock hold = lock();
    const std::string status = column(key, colStatus);
    // The rfind calls with position 0 test for a prefix, so a status that continues after
    // "Completed" or "Skipped" is refused as well. A job marked "Cancelled" passes, unless it is
    // still the running one.
    const int position = positionOf(key);
    if (position == 0 || key == running_ || status == "Queued" ||
        status.rfind("Completed", 0) == 0 || status.rfind("Skipped", 0) == 0) {
        return false;
    }
    JobRow& row = rows_[size_t(position - 1)];
    // Setting "Queued" through setColumn doesn't clear these, so what the last run left is wiped
    // here, before the observer hears of the new status.
    row.reason.clear();
    row.warnings.clear();
    row.converted = false;
    row.madefrom.clear();
    row.output.clear();
    return setColumn(position, colStatus, "Queued");
}

bool JobQueue::remove(const std::string& key) {
    const Lock hold = lock();
    const int position = positionOf(key);
    // The running job's row has to stay, because its key is still used to find it.
    if (position == 0 || key == running_) {
        return false;
    }
    rows_.erase(rows_.begin() + (position - 1));
    notify(0, kRowsChanged);
    return true;
}

bool JobQueue::move(const std::string& key, int by) {
    const Lock hold = lock();
    const int position = positionOf(key);
    const int to = position + by;
    // Swaps neighbours only. With three rows, moving the third by 1 gives 4, which is past
    // count(), so nothing changes and false is returned.
    if (position == 0 || (by != 1 && by != -1) || to < 1 || to > count()) {
        return false;
    }
    std::swap(rows_[size_t(position - 1)], rows_[size_t(to - 1)]);
    notify(0, kRowsChanged);
    return true;
}

bool JobQueue::clear(bool isrunning) {
    const Lock hold = lock();
    // The caller's flag decides here; running_ is not consulted.
    if (isrunning) {
        return false;
    }
    rows_.clear();
    notify(0, -1);
    return true;
}

std::string JobQueue::keyAt(int position) const {
    const Lock hold = lock();
    const JobRow* row = at(position);
    return row ? row->key : std::string();
}

// Hands out a copy made under the lock, which stays valid when the row is later changed or
// removed, unlike the pointer from findByKey.
std::optional<JobRow> JobQueue::copyOf(const std::string& key) const {
    const Lock hold = lock();
    const JobRow* row = findByKey(key);
    return row ? std::optional<JobRow>(*row) : std::nullopt;
}

bool JobQueue::update(const std::string& key, const std::function<void(JobRow&)>& change) {
    const Lock hold = lock();
    JobRow* row = findByKey(key);
    if (!row) {
        return false;
    }
    // The callback runs under the lock, so other threads using the queue wait until it returns.
    // The observer is not told about what it changes.
    change(*row);
    return true;
}

// Adding passes the new row's position with column -1, clearing passes 0 with -1, and removing or
// moving passes 0 with kRowsChanged; otherwise the arguments name the cell that was set.
void JobQueue::notify(int position, int col) const {
    if (observer_) {
        observer_(position, col);
    }
}

}  // namespace korvane
