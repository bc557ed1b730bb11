#include "converter/queue/job_queue.h"

namespace korvane {

std::optional<std::string> JobQueue::add(const std::array<std::string, kJobColumns>& columns) {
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

int JobQueue::positionOf(const std::string& key) const {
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
    const int position = positionOf(key);
    return position == 0 ? nullptr : &rows_[static_cast<size_t>(position - 1)];
}

const JobRow* JobQueue::at(int position) const {
    if (position < 1 || position > count()) {
        return nullptr;
    }
    return &rows_[static_cast<size_t>(position - 1)];
}

std::string JobQueue::column(int position, int col) const {
    const JobRow* row = at(position);
    if (!row || col < 0 || col >= kJobColumns) {
        return {};
    }
    return row->columns[static_cast<size_t>(col)];
}

std::string JobQueue::column(const std::string& key, int col) const {
    return column(positionOf(key), col);
}

bool JobQueue::setColumn(int position, int col, const std::string& text) {
    if (!at(position) || col < 0 || col >= kJobColumns) {
        return false;
    }
    JobRow& row = rows_[static_cast<size_t>(position - 1)];
    row.columns[static_cast<size_t>(col)] = text;
    if (col == colStatus && text == "Processing") {
        row.reason.clear();  // a job run again starts without the last run's reason
    }
    notify(position, col);
    return true;
}

bool JobQueue::setColumn(const std::string& key, int col, const std::string& text) {
    return setColumn(positionOf(key), col, text);
}

bool JobQueue::setReason(const std::string& key, const std::string& reason) {
    const int position = positionOf(key);
    if (position == 0) {
        return false;
    }
    rows_[size_t(position - 1)].reason = reason;
    return true;
}

bool JobQueue::setLog(const std::string& key, const std::string& path) {
    const int position = positionOf(key);
    if (position == 0) {
        return false;
    }
    rows_[size_t(position - 1)].log = path;
    return true;
}

bool JobQueue::cancel(const std::string& key) {
    const int position = positionOf(key);
    if (column(position, colStatus) != "Queued") {
        return false;
    }
    return setColumn(position, colStatus, "Cancelled");
}

bool JobQueue::clear(bool isrunning) {
    if (isrunning) {
        return false;
    }
    rows_.clear();
    notify(0, -1);
    return true;
}

void JobQueue::notify(int position, int col) const {
    if (observer_) {
        observer_(position, col);
    }
}

}  // namespace korvane
