#pragma once

// The run-length code of PGS objects (the HDMV Presentation Graphics object_data_fragment), line
// by line:
//   C (not 0)            one pixel of colour C
//   00 00LLLLLL          L (1-63) pixels of colour 0
//   00 01LLLLLL LLLLLLLL L (64-16383) pixels of colour 0
//   00 10LLLLLL C        L (3-63) pixels of colour C
//   00 11LLLLLL LLLLLLLL C
//   00 00                end of the line

#include <cstdint>
#include <vector>

namespace tsmuxer {

std::vector<uint8_t> EncodePgsRle(const std::vector<uint8_t>& pixels, int width, int height);

}  // namespace tsmuxer
