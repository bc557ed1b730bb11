/*
 * Buffers the input and hands out one core frame per call of next(). fill() keeps the unread bytes
 * between position_ and end_; next() classifies what stands at position_, then takes a frame,
 * steps over a substream or moves on by one byte. Frames point into buffer_, so a later fill() can
 * move or overwrite them.
 */
#include "dts_stream_reader.h"

#include <cstring>

#include "tool_error.h"

namespace korvane::tools {

namespace {

constexpr size_t kReadBlock = 1024 * 1024;
// Enough for the sync word and the core header fields, or a substream header.
constexpr size_t kHeaderBytes = 16;

}  // namespace

DtsStreamReader::DtsStreamReader(InputStream& input) : input_(input) {}

bool DtsStreamReader::fill(size_t count) {
    while (end_ - position_ < count && !ended_) {
        // Moving the unread rest to the front keeps the buffer from growing with the stream.
        if (position_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
            end_ -= position_;
            position_ = 0;
        }
        if (buffer_.size() < end_ + kReadBlock) {
            buffer_.resize(end_ + kReadBlock);
        }
        const size_t got = input_.read(buffer_.data() + end_, kReadBlock);
        end_ += got;
        // A short read counts as the end of the input, and no further read follows.
        ended_ = got < kReadBlock;
    }
    return end_ - position_ >= count;
}

bool DtsStreamReader::next(DtsFrame& frame) {
    for (;;) {
        if (!fill(kHeaderBytes)) {
            skipped_ += end_ - position_;
            position_ = end_;
            return false;
        }
        const uint8_t* at = buffer_.data() + position_;
        const size_t available = end_ - position_;
        const DtsSync sync = SyncAt(at, available);
        if (sync == DtsSync::kCore14) {
            throw ToolError("the stream is 14-bit DTS, which is not carried; only 16-bit DTS is");
        }
        if (sync == DtsSync::kSubstream) {
            const size_t bytes = SubstreamBytes(at, available);
            // The result needs no check: a substream cut off by the end is stepped over as far as
            // it goes.
            fill(bytes);
            position_ += bytes < end_ - position_ ? bytes : end_ - position_;
            continue;
        }
        if (sync == DtsSync::kCore16Be || sync == DtsSync::kCore16Le) {
            if (const auto header = ParseCoreHeader(at, available, sync)) {
                if (!fill(size_t(header->frameBytes))) {
                    // The input ends inside this frame: a cut-off frame cannot be decoded.
                    skipped_ += end_ - position_;
                    position_ = end_;
                    return false;
                }
                // The address is taken afresh, because fill() may have moved the data that at
                // pointed to.
                frame.data = buffer_.data() + position_;
                frame.bytes = size_t(header->frameBytes);
                frame.header = *header;
                frame.bigEndian = sync == DtsSync::kCore16Be;
                position_ += frame.bytes;
                return true;
            }
        }
        // Advancing by a single byte still finds a real sync that lies inside a false one's frame.
        ++position_;
        ++skipped_;
    }
}

}  // namespace korvane::tools
