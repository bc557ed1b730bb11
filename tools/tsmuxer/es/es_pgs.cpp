/*
 * Splits a block of PGS data into its segments and hands a prepared list of segments out one by
 * one as frames whose decoding time equals their presentation time.
 */
#include "es/es_pgs.h"

namespace tsmuxer {

namespace {

constexpr uint8_t kPresentationComposition = 0x16;
constexpr uint8_t kEpochStart = 0x80;

}  // namespace

std::vector<PgsSegmentFrame> SplitPgsBlock(const uint8_t* data, size_t size, int64_t pts) {
    std::vector<PgsSegmentFrame> segments;
    size_t at = 0;
    while (at + 3 <= size) {
        // The length is big-endian and counts the payload only, without the three bytes of type
        // and length: 0x01 0x02 means 258 bytes.
        const size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
        if (at + 3 + length > size) {
            break;
        }
        PgsSegmentFrame segment;
        segment.bytes.assign(data + at, data + at + 3 + length);
        segment.pts = pts;
        // The composition state is the 8th byte of the composition segment's payload.
        segment.epochStart =
            data[at] == kPresentationComposition && length >= 8 && data[at + 3 + 7] == kEpochStart;
        segments.push_back(std::move(segment));
        at += 3 + length;
    }
    return segments;
}

bool PgsCopyTrack::next(EsFrame& frame) {
    if (at_ >= segments_.size()) {
        return false;
    }
    PgsSegmentFrame& segment = segments_[at_++];
    // The bytes are moved out, so the list can be played only once.
    frame.data = std::move(segment.bytes);
    // A reused frame may still hold pieces, and these would take precedence over `data`.
    frame.pieces.clear();
    frame.pts = segment.pts;
    frame.dts = segment.pts;
    frame.randomAccess = segment.epochStart;
    frame.tag = 0;
    return true;
}

}  // namespace tsmuxer
