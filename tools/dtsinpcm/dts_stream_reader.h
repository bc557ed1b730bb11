#pragma once

// Splits a DTS elementary stream into core frames. Data that is not a core frame is passed
// over: DTS-HD extension substreams (only the core goes into IEC 61937-5 type I-III bursts)
// and anything else until the next sync word, which is counted.

#include <cstdint>
#include <vector>

#include "dts_frame.h"
#include "input_stream.h"

namespace korvane::tools {

struct DtsFrame {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    DtsCoreHeader header;
    bool bigEndian = true;
};

class DtsStreamReader {
  public:
    explicit DtsStreamReader(InputStream& input);

    // The next core frame, valid until the next call; false at the end of the input. Throws
    // ToolError for a read error and for DTS this tool cannot carry (14-bit words).
    bool next(DtsFrame& frame);

    // Bytes passed over that were neither core frames nor extension substreams, including a
    // cut-off last frame.
    uint64_t skippedBytes() const { return skipped_; }

  private:
    // Makes at least count bytes available from position_; false when the input ends first.
    bool fill(size_t count);

    InputStream& input_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    uint64_t skipped_ = 0;
};

}  // namespace korvane::tools
