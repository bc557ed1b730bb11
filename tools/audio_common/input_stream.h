#pragma once

// The input of a tool: standard input ("-") or a named file, read in large blocks.

#include <cstddef>
#include <string>

namespace korvane::tools {

class InputStream {
  public:
    // Throws ToolError when the file cannot be opened.
    explicit InputStream(const std::string& path);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Fills buffer up to size bytes, stopping early only at the end of the input; returns the
    // count. Throws ToolError on a read error.
    size_t read(void* buffer, size_t size);

    const std::string& name() const { return name_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
};

}  // namespace korvane::tools
