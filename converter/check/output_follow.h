#pragma once

// An output checked while its writer (the muxer) writes it, so that when the writer ends only
// its last bytes are left to read, not the whole file.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "converter/check/breach.h"
#include "converter/check/file_growth.h"
#include "converter/check/ts_check.h"

namespace korvane {

// The report of one file as its writer left it, and that file's identity: it stands for a
// check of the file only while the file is still that one, unchanged.
struct FollowedCheck {
    CheckReport report;
    TsFacts facts;
    TsCheckOptions options;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    timespec modified{};
    // The file's first bytes: what is patched after a mux (the LPCM mark) lies in them, and a
    // patch made within the same clock tick as the last write leaves the time as it was.
    std::string head;

    // Whether this is the report a check of path with options would give now: the same file
    // (renaming keeps it), of the same size, modification time and first bytes, checked the
    // same way.
    bool describes(const std::string& path, const TsCheckOptions& options) const;
};

class OutputFollow {
  public:
    // Starts checking the transport stream that is about to be written at path, with
    // options, on a thread of its own.
    OutputFollow(std::string path, const TsCheckOptions& options);
    // Abandons the check when it was not finished.
    ~OutputFollow();
    OutputFollow(const OutputFollow&) = delete;
    OutputFollow& operator=(const OutputFollow&) = delete;

    // The writer has ended well: reads what is left and gives the file's report, or nothing
    // when the file could not be followed (it never appeared, or could not be read).
    std::optional<FollowedCheck> finish();

  private:
    void follow();

    const std::string path_;
    const TsCheckOptions options_;
    FileGrowth growth_;
    std::optional<FollowedCheck> result_;
    std::thread thread_;
};

}  // namespace korvane
