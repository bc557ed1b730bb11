#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::unrar {

// The CRC-32 (as zlib and RAR compute it) of `size` bytes, carried on from `crc`.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace korvane::unrar
