#pragma once

// The EP_map of a clip-info file's CPI (Blu-ray application format, CPI type 1): for the video
// PID, one fine entry per random-access picture and coarse entries that carry the high bits of
// its PTS and source packet number.

#include <cstdint>
#include <vector>

#include "bluray/byte_writer.h"
#include "ts/clip_index.h"

namespace tsmuxer {

// I_end_position_offset: the picture's size on disk (in 192-byte packets) in the seven classes
// players use to read the whole picture in one go.
uint32_t EndPositionClass(uint64_t packets);

// Appends EP_map() (from its reserved byte on) for one video PID.
void WriteEpMap(ByteWriter& out, uint16_t pid, const std::vector<EntryPoint>& entries);

}  // namespace tsmuxer
