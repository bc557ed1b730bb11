#pragma once

// The playlist BDMV/PLAYLIST/00000.mpls: AppInfoPlayList, the PlayList with one PlayItem per
// clip (each with the full STN table) and the PlayListMark section with the chapter marks.
// The PlayList starts at byte 58 and every PlayItem stays below 256 bytes for up to 12 streams:
// the converter's lead-in patch relies on both.

#include <cstdint>
#include <string>
#include <vector>

#include "bluray/tree_flavour.h"
#include "bluray/tree_stream.h"

namespace tsmuxer {

struct PlayItem {
    std::string clip;  // "00001"
    int64_t in = 0;    // 90 kHz, on the clip's own time line
    int64_t out = 0;
    // connection_condition 6: the clip continues the previous one seamlessly (same clocks,
    // cut at a random-access picture); 1 for the first.
    bool seamless = false;
};

struct PlayListMark {
    int item = 0;
    int64_t time = 0;  // 90 kHz, between the item's IN and OUT
};

std::vector<uint8_t> BuildPlaylist(const std::vector<PlayItem>& items,
                                   const std::vector<TreeStream>& streams,
                                   const std::vector<PlayListMark>& marks,
                                   const TreeFlavour& flavour);

}  // namespace tsmuxer
