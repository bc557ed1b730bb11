#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_member.h"

// Byte-level pieces shared by the two fixture writers.
namespace korvane::test::rar {

// CRC-32 as in zlib and in both RAR formats (reflected polynomial 0xEDB88320).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

void PutLe16(std::string& out, uint16_t value);
void PutLe32(std::string& out, uint32_t value);
// RAR 5 variable-length integer: 7 bits per byte, lowest first, high bit set on all but the last.
void PutVint(std::string& out, uint64_t value);

// One stretch of a member's data inside one volume.
struct Part {
    const FixtureMember* member;
    size_t offset;  // where the stretch starts in the member's data
    size_t size;
    bool before;  // the member began in an earlier volume
    bool after;   // the member goes on in the next volume
};

// Lays the members out over volumes of at most `volumeData` data bytes (0: one volume).
std::vector<std::vector<Part>> LayOut(const std::vector<FixtureMember>& members, size_t volumeData);

}  // namespace korvane::test::rar
