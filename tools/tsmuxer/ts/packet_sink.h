#pragma once

// Where finished transport packets go. The packetizer tells the sink where a reader could start
// (a PSI group followed by a random-access picture), which is where a split may cut and what
// the EP_map of a clip lists.

#include <cstddef>
#include <cstdint>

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
    // One whole packet of 188 or 192 bytes.
    virtual void write(const uint8_t* packet, size_t size) = 0;
};

}  // namespace tsmuxer
