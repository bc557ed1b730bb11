#pragma once

// Every failure of a run ends in one MuxError whose text is printed on standard error.

#include <stdexcept>
#include <string>

namespace tsmuxer {

class MuxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tsmuxer
