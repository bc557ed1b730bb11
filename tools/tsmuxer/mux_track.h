#pragma once

// One elementary stream of the output: where its frames come from and how the packetizer labels
// them. Each input kind has its own implementation (es_*.h).

#include <cstdint>
#include <string>

#include "es/es_frame.h"

namespace tsmuxer {

// Subtitle: presentation graphics (PGS) segments, one per frame.
enum class TrackKind { Video, Audio, Subtitle };

// How the stream is announced in the PMT and in its PES headers.
struct StreamLabel {
    TrackKind kind = TrackKind::Video;
    uint8_t streamType = 0;         // ISO/IEC 13818-1, Table 2-34, and the Blu-ray private values
    uint8_t streamId = 0xE0;        // PES stream_id, ISO/IEC 13818-1, Table 2-22
    uint8_t streamIdExtension = 0;  // used when streamId is 0xFD (extended_stream_id)
};

class MuxTrack {
  public:
    virtual ~MuxTrack() = default;
    // The next frame in decoding order with pts/dts on the source's 90 kHz clock; false at the end.
    virtual bool next(EsFrame& frame) = 0;
    virtual StreamLabel label() const = 0;
    // Nominal duration of one frame in 90 kHz units.
    virtual int64_t frameDuration() const = 0;
};

}  // namespace tsmuxer
