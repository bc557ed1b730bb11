#pragma once

// Chapter marks of the playlist: times counted from the start of the film placed on the play
// item that shows them. Players drop marks past the end, so none are written there.

#include <cstdint>
#include <vector>

#include "bluray/playlist_writer.h"

namespace tsmuxer {

// Every `interval` (90 kHz) from 0 while before `duration`.
std::vector<int64_t> AutoChapterTimes(int64_t interval, int64_t duration);

// Marks for `times` (90 kHz from the film's start, any order, duplicates allowed); a mark at 0
// always leads. Times at or past the end are left out.
std::vector<PlayListMark> PlaceMarks(std::vector<int64_t> times,
                                     const std::vector<PlayItem>& items);

}  // namespace tsmuxer
