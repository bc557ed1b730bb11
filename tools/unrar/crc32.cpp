#include "crc32.h"

#include <libdeflate.h>

namespace korvane::unrar {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
    // libdeflate sums with the processor's carry-less multiply where it has one: many times
    // zlib's speed, which keeps the check far below the cost of the copy.
    return libdeflate_crc32(crc, data, size);
}

}  // namespace korvane::unrar
