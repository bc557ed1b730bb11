#pragma once

// The output of a tool, written under its final name while it grows: the converter measures
// its size to show progress. A file that is not finished with commit() is removed again, so a
// failed run never leaves a half file that could pass for a result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::tools {

class OutputFile {
  public:
    // Creates or truncates path. Throws ToolError when it cannot.
    explicit OutputFile(const std::string& path);
    // Without commit(): closes and removes the file.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes; they reach the file in blocks of a few hundred KiB. Throws ToolError.
    void write(const void* data, size_t size);
    // Overwrites bytes already written (header fields known only at the end). Throws ToolError.
    void writeAt(uint64_t offset, const void* data, size_t size);
    // Bytes appended so far.
    uint64_t size() const { return written_ + buffer_.size(); }

    // Writes what is buffered and closes the file, which then stays. Throws ToolError.
    void commit();

    const std::string& path() const { return path_; }

  private:
    void flush();
    [[noreturn]] void fail(const std::string& action, int error);

    std::string path_;
    int fd_ = -1;
    // Only a regular file that this run created or truncated is removed on failure; a device
    // such as /dev/null or /dev/full given as the output is never unlinked.
    bool removable_ = false;
    uint64_t written_ = 0;
    std::vector<char> buffer_;
};

}  // namespace korvane::tools
