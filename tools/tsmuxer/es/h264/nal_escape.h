#pragma once

// Emulation prevention (ITU-T H.264, 7.4.1): inside a NAL unit no three-byte sequence
// 0x000000, 0x000001 or 0x000002 may appear, and 0x000003 only as escape; the encoder inserts
// emulation_prevention_three_byte after two zero bytes whenever the next byte is <= 3.

#include <cstdint>
#include <span>
#include <vector>

#include "common/bit_reader.h"

namespace tsmuxer {

// The RBSP of a NAL unit payload (every 0x03 that follows two zero bytes removed) is read as
// the output check reads it.
using korvane::UnescapeRbsp;
// The NAL unit payload of an RBSP: 0x03 inserted where two zero bytes meet a byte <= 3. The
// RBSPs written here end in rbsp_trailing_bits, so the result never ends in 0x00.
std::vector<uint8_t> EscapeRbsp(std::span<const uint8_t> rbsp);

}  // namespace tsmuxer
