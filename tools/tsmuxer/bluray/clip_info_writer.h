#pragma once

// The clip-info file BDMV/CLIPINF/NNNNN.clpi of one clip: ClipInfo (packet count at byte 56),
// SequenceInfo (one ATC and one STC sequence with the clip's presentation span), ProgramInfo
// (every stream's coding attributes) and CPI (the EP_map of the video), ClipMark empty.

#include <cstdint>
#include <vector>

#include "bluray/tree_flavour.h"
#include "bluray/tree_stream.h"
#include "ts/clip_index.h"

namespace tsmuxer {

// Bytes per second the clips are recorded at: the packetizer spaces packets at least 846
// ticks of 27 MHz apart, 188 bytes each.
constexpr uint32_t kRecordingRate = 6000000;

// `streams` with the video first; `pcrPid` the PID whose packets carry the PCR.
std::vector<uint8_t> BuildClipInfo(const ClipIndex& clip, const std::vector<TreeStream>& streams,
                                   uint16_t pcrPid, const TreeFlavour& flavour);

}  // namespace tsmuxer
