#pragma once

// NAL units of an H.264 access unit, in the byte-stream form of ITU-T H.264, Annex B (start
// codes) or in the length-prefixed form of ISO/IEC 14496-15, 5.3.4.2 (Matroska, MP4).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tsmuxer {

using NalSpan = std::span<const uint8_t>;

enum NalType : int {
    kNalSlice = 1,
    kNalIdr = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalAud = 9,
    kNalEndOfSeq = 10,
    kNalEndOfStream = 11,
    kNalFiller = 12,
};

inline int NalTypeOf(NalSpan nal) {
    return nal.empty() ? 0 : nal[0] & 0x1F;
}
inline int NalRefIdcOf(NalSpan nal) {
    return nal.empty() ? 0 : (nal[0] >> 5) & 3;
}

// Appends the NAL units between start codes; trailing zero bytes belong to the next start code.
void SplitAnnexB(NalSpan data, std::vector<NalSpan>& out);
// Appends the NAL units of a length-prefixed sample; false when a length runs past the end.
bool SplitLengthPrefixed(NalSpan data, int lengthSize, std::vector<NalSpan>& out);

// AVCDecoderConfigurationRecord, ISO/IEC 14496-15, 5.3.3.1.2.
struct AvcConfig {
    int lengthSize = 4;
    std::vector<std::vector<uint8_t>> sps;
    std::vector<std::vector<uint8_t>> pps;
};
bool ParseAvcConfig(NalSpan extradata, AvcConfig& config);

}  // namespace tsmuxer
