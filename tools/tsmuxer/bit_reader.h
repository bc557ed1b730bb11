#pragma once

// The bit reader shared with the output check lives in common/.

#include "common/bit_reader.h"

namespace tsmuxer {

using korvane::BitReader;

}  // namespace tsmuxer
