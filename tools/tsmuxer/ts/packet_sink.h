#pragma once

// Where finished transport packets go. The packetizer tells the sink where a reader could start
// (a PSI group followed by a random-access picture), which is where a split may cut and what
// the EP_map of a clip lists.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tsmuxer {

class PacketSink {
  public:
    virtual ~PacketSink() = default;
    // The next packet starts a PSI group that precedes a random-access picture.
    virtual void beginEntryPoint() = 0;
    // The next packet starts that picture's PES; `pts` is its presentation time.
    virtual void entryPicture(int64_t pts) = 0;
    // The picture's PES has been written.
    virtual void endEntryPicture() = 0;
    // The next packet starts a video picture shown from `pts` to `end` (90 kHz): what a clip's
    // presentation start and end times are made of.
    virtual void videoPicture(int64_t pts, int64_t end) = 0;
    // Room for the next packet of 188 or 192 bytes, which the caller builds in place and hands
    // over with commit(size); no other call to the sink comes between the two. Packets are
    // built where they are stored, so that no byte of the stream is copied twice.
    virtual uint8_t* reserve(size_t size) = 0;
    virtual void commit(size_t size) = 0;
    // One whole packet built elsewhere.
    void write(const uint8_t* packet, size_t size) {
        std::memcpy(reserve(size), packet, size);
        commit(size);
    }
};

}  // namespace tsmuxer
