#pragma once

// The PES packet header of ISO/IEC 13818-1, 2.4.3.6 for one frame: start code, stream_id, the
// length field, PTS (and DTS when it differs), and for stream_id 0xFD the extension field that
// carries stream_id_extension (2.4.3.7, PES_extension_flag_2).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "es/es_frame.h"
#include "mux_track.h"

namespace tsmuxer {

// Replaces `out` with the header of a PES packet carrying `payloadSize` bytes of `frame`.
// PES_packet_length is 0 (unbounded) when the packet is longer than 65535 bytes, which only
// video streams may do.
void BuildPesHeader(const StreamLabel& label, const EsFrame& frame, size_t payloadSize,
                    std::vector<uint8_t>& out);

}  // namespace tsmuxer
