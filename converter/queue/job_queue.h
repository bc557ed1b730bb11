#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Column numbers of a job record.
enum JobColumn : int {
    colFileName = 0,
    colFullPath = 1,
    colDestDir = 2,
    colTranscode = 3,
    colSubtitles = 4,
    colLanguage = 5,
    colSplit = 6,
    colStatus = 7,
    colMode = 8,
    colIgnoreSample = 9,
    colIgnoreConverted = 10,
    colDeleteAfter = 11,
    colTempDir = 12,
    colOutputExt = 13,
    colSourceDir = 14,
    colUsePcm = 15,
    colUse448 = 16,
    colAlwaysEncodeSubs = 17,
    colSubsFromFile = 18,
    colOverscan = 19,
    colTranscodeCodec = 20,
    colLargeSubs = 21,
    colRepairAc3 = 22,
    colOutputType = 23,
    colOldFileFormat = 24,
    colTranscodeDts = 25,
};
inline constexpr int kJobColumns = 26;

// One job record: a key and 26 texts (the item text is column 0).
struct JobRow {
    std::string key;
    std::array<std::string, kJobColumns> columns;
    // Why the job failed, beside its status (the failing tool's own words); "" otherwise.
    // Kept outside the columns, which the settings and the saved queue share.
    std::string reason;
    // What the job warned of on its way (each also in its log): why it ended "Completed
    // (*With Warnings)". A job run again starts without them.
    std::vector<std::string> warnings;
    // The output this run gave the job (a file's name, or an AVCHD tree's folder), once its
    // job has been picked up; other jobs of the run never take the same name.
    std::string output;
    // The output is this very source's: made from it in this run, or a "Skipped" output that
    // was made from it earlier. Only then may the source be deleted.
    bool converted = false;
    // The files the output was made from when they are more than the source itself (the
    // segments of a recording that were joined).
    std::vector<std::string> madefrom;
    // The job's log file (each command line run and what each tool printed), once its job has
    // been picked up; "" before. Kept after the job for the user to read.
    std::string log;
};

// The job queue: plain data owned by the main-window side. The list widget shows it, the worker
// reads its rows and writes their Status column. Positions run from 1 to count().
// The window's worker runs on a thread of its own: every call takes the queue's lock, and a
// caller that keeps a row pointer (at, findByKey) while another thread may write holds lock()
// for as long as it uses it. The observer is told with the lock held, on the writer's thread.
class JobQueue {
  public:
    using Observer = std::function<void(int position, int column)>;
    using Lock = std::unique_lock<std::recursive_mutex>;
    Lock lock() const { return Lock(mutex_); }

    JobQueue() = default;
    // Copies the rows, the key counter and the observer; each queue keeps its own lock.
    JobQueue(const JobQueue& other);
    JobQueue& operator=(const JobQueue& other);
    static constexpr int kMaxRows = 32768;  // keys key0 .. key32767 in one run

    // Appends a row with the next key; nullopt once every key of this run has been used.
    std::optional<std::string> add(const std::array<std::string, kJobColumns>& columns);

    int count() const {
        const Lock hold = lock();
        return static_cast<int>(rows_.size());
    }
    // The number of the next key; it grows with every row added and is never reset.
    int lastkey() const {
        const Lock hold = lock();
        return lastkey_;
    }
    // The key of the row at position, "" for none.
    std::string keyAt(int position) const;
    // A copy of a row, safe to keep; nullopt for an unknown key.
    std::optional<JobRow> copyOf(const std::string& key) const;
    // Changes a row under the lock; false for an unknown key. The observers are not told.
    bool update(const std::string& key, const std::function<void(JobRow&)>& change);

    // 0 when no row has that key.
    int positionOf(const std::string& key) const;
    const JobRow* findByKey(const std::string& key) const;
    JobRow* findByKey(const std::string& key);
    const JobRow* at(int position) const;

    // "" for an unknown row or column.
    std::string column(int position, int col) const;
    std::string column(const std::string& key, int col) const;
    // False for an unknown row or column.
    bool setColumn(int position, int col, const std::string& text);
    bool setColumn(const std::string& key, int col, const std::string& text);

    // Sets a row's failure reason; the observers hear of it with the next status.
    bool setReason(const std::string& key, const std::string& reason);
    // Adds a warning of a row's job; the observers hear of it with the next status.
    bool addWarning(const std::string& key, const std::string& warning);
    // Records where the row's job log is written.
    bool setLog(const std::string& key, const std::string& path);
    // Delete: a row still "Queued" becomes "Cancelled" and stays in the list. True when it did.
    bool cancel(const std::string& key);
    // The row whose job runs now, "" between jobs: the worker says so as it picks a job up
    // and as it lets it go.
    void setRunning(const std::string& key);
    std::string running() const;
    // Retry: a row that failed, was stopped or cancelled is "Queued" again, without its last
    // reason. True when it was. Rows queued, running or done ("Completed", "Skipped") stay as
    // they are.
    bool retry(const std::string& key);
    // Remove: the row goes from the queue; never the row whose job runs.
    bool remove(const std::string& key);
    // Move Up (by -1) and Down (by 1): the row trades places with its neighbour. False at
    // either end.
    bool move(const std::string& key, int by);
    // The observers hear (0, kRowsChanged) after a row was removed or moved.
    static constexpr int kRowsChanged = -2;

    // Clear: every row goes, but only while no job runs. True when the rows were removed.
    // The key counter goes on, so keys are never reused.
    bool clear(bool isrunning);

    // Told about every change: (position, column) for a written column, (position, -1) for an
    // added row, (0, -1) after Clear.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

  private:
    void notify(int position, int col) const;

    mutable std::recursive_mutex mutex_;
    std::vector<JobRow> rows_;
    int lastkey_ = 0;
    std::string running_;
    Observer observer_;
};

}  // namespace korvane
