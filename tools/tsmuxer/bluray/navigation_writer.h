#pragma once

// index.bdmv and MovieObject.bdmv: a player that opens the tree runs First Play, which enters
// title 1; title 1 plays playlist 00000 (after switching the first PG stream on, when the film
// has one); Top Menu enters title 1 again.

#include <cstdint>
#include <vector>

#include "bluray/tree_flavour.h"

namespace tsmuxer {

// Movie objects: 0 plays the film (title 1), 1 jumps to title 1 (First Play and Top Menu).
std::vector<uint8_t> BuildMovieObject(const TreeFlavour& flavour, bool showFirstPg);
// `videoFormat` and `frameRate` as in the STN table.
std::vector<uint8_t> BuildIndex(const TreeFlavour& flavour, uint8_t videoFormat, uint8_t frameRate);

}  // namespace tsmuxer
