#include "tool_error.h"

#include <cstring>

namespace korvane::tools {

std::string SystemMessage(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace korvane::tools
