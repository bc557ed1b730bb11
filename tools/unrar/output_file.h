#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::unrar {

// The file a member is extracted into. Where nothing has its name, it carries that name from the
// first byte on, since the converter measures that file while it grows to show progress; where
// a regular file has it, the member is written beside it and renamed over it once whole, so a
// damaged archive costs nothing that was there. A file that is not finished must not survive. It is
// removed again unless Finish() succeeds: on every failure, when the object goes, and when SIGINT,
// SIGTERM, SIGHUP or SIGQUIT ends the tool on the way. (SIGKILL cannot be caught; the converter
// removes what is left then.)
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes `name` (one path element) in the open folder `folderFd`. A regular file of that name
    // is replaced by Finish(); anything else of that name (a FIFO, a device, a folder, a
    // symbolic link) is refused and left as it was. `shownPath` is the path used in messages.
    bool Create(int folderFd, const std::string& name, const std::string& shownPath);
    // Writes a piece that belongs at `offset`; pieces come in order, a gap stays a hole.
    bool Write(const void* data, size_t size, int64_t offset);
    // Closes the file as complete (in place of the regular file it replaces): from here on it
    // stays.
    bool Finish();

    int64_t length() const { return length_; }
    // Why the last call failed.
    const std::string& error() const { return error_; }

  private:
    bool Fail(const std::string& what, int errorNumber);
    void Remove();

    int folderFd_ = -1;
    int fd_ = -1;
    std::string name_;    // the file being written
    std::string target_;  // the regular file it replaces once whole; "" when it has the name
    std::string shownPath_;
    int64_t length_ = 0;
    bool finished_ = false;
    std::string error_;
};

}  // namespace korvane::unrar
