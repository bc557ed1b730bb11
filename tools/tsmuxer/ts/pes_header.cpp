#include "ts/pes_header.h"

namespace tsmuxer {

namespace {

void PutTimestamp(std::vector<uint8_t>& out, uint8_t prefix, int64_t ts) {
    // ISO/IEC 13818-1, 2.4.3.7: 4-bit prefix, 33 bits in 3/15/15 pieces, each with a marker bit.
    const uint64_t t = uint64_t(ts) & 0x1FFFFFFFFull;
    out.push_back(uint8_t(prefix << 4 | ((t >> 29) & 0x0E) | 1));
    out.push_back(uint8_t(t >> 22));
    out.push_back(uint8_t(((t >> 14) & 0xFE) | 1));
    out.push_back(uint8_t(t >> 7));
    out.push_back(uint8_t(((t << 1) & 0xFE) | 1));
}

}  // namespace

void BuildPesHeader(const StreamLabel& label, const EsFrame& frame, size_t payloadSize,
                    std::vector<uint8_t>& out) {
    out.clear();
    // Video reorders pictures, PGS decodes segments ahead of their display: both carry a DTS
    // when it differs from the PTS. Audio frames have one time.
    const bool withDts =
        label.kind != TrackKind::Audio && frame.dts != kNoTime && frame.dts != frame.pts;
    const bool extension = label.streamId == 0xFD;
    out.insert(out.end(), {0x00, 0x00, 0x01, label.streamId, 0x00, 0x00});
    out.push_back(0x84);  // '10', not scrambled, data_alignment_indicator
    out.push_back(uint8_t((withDts ? 0xC0 : 0x80) | (extension ? 0x01 : 0x00)));
    out.push_back(uint8_t((withDts ? 10 : 5) + (extension ? 3 : 0)));
    PutTimestamp(out, withDts ? 0x3 : 0x2, frame.pts);
    if (withDts) {
        PutTimestamp(out, 0x1, frame.dts);
    }
    if (extension) {
        // PES_extension_flag_2 only; PES_extension_field_length 1; stream_id_extension.
        out.insert(out.end(), {0x01, 0x81, label.streamIdExtension});
    }
    const size_t length = out.size() - 6 + payloadSize;
    if (length <= 0xFFFF) {
        out[4] = uint8_t(length >> 8);
        out[5] = uint8_t(length);
    }
}

}  // namespace tsmuxer
