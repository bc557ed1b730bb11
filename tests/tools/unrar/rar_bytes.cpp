/*
 * Encodes the numbers of archive headers, computes their checksums and splits member data over
 * volumes. A writer calls LayOut first, then emits a header and the named bytes for each Part. The
 * Put functions append to the caller's string, so call order is field order. Parts point into the
 * caller's member vector, which must outlive them.
 */
#include "rar_bytes.h"

#include <algorithm>
#include <array>

namespace korvane::test::rar {

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    // Undoes the final inversion of an earlier call, so data can be checksummed in chunks by
    // passing the last result back in.
    crc = ~crc;
    for (unsigned char byte : bytes) {
        crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}

void PutLe16(std::string& out, uint16_t value) {
    out += char(value & 0xff);
    out += char(value >> 8);
}

void PutLe32(std::string& out, uint32_t value) {
    PutLe16(out, uint16_t(value & 0xffff));
    PutLe16(out, uint16_t(value >> 16));
}

void PutVint(std::string& out, uint64_t value) {
    // The body runs before the test, so 0 still yields one byte; 300 becomes AC 02.
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value) {
            byte |= 0x80;
        }
        out += char(byte);
    } while (value);
}

std::vector<std::vector<Part>> LayOut(const std::vector<FixtureMember>& members,
                                      size_t volumeData) {
    std::vector<std::vector<Part>> volumes(1);
    size_t room = volumeData;
    for (const FixtureMember& member : members) {
        size_t offset = 0;
        bool first = true;
        for (;;) {
            const size_t left = member.data.size() - offset;
            // A new volume opens only when data is waiting, so an empty member joins a full
            // volume. With 1000 per volume, members of 2500 and 1200 bytes fill 1000, 1000,
            // 500+500 and 700.
            if (volumeData > 0 && room == 0 && left > 0) {
                volumes.emplace_back();
                room = volumeData;
            }
            const size_t size = volumeData == 0 ? left : std::min(left, room);
            volumes.back().push_back({&member, offset, size, !first, size < left});
            offset += size;
            if (volumeData > 0) {
                room -= size;
            }
            first = false;
            if (offset == member.data.size()) {
                break;
            }
        }
    }
    return volumes;
}

}  // namespace korvane::test::rar
