#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

// One member of a RAR fixture.
struct FixtureMember {
    std::string name;  // UTF-8, "/" between path elements
    std::string data;
    bool folder = false;
    // What the headers may claim beyond plain storing, while the data stays stored as it is:
    // a reader that trusts such a header must not take the data for the member's bytes.
    bool compressed = false;  // a compression method (RAR 4 METHOD 0x33, RAR 5 method 3)
    bool encrypted = false;   // encrypted data (RAR 4 flag 0x0004, RAR 5 an encryption record)
};

// An archive as the bytes of its volumes, first volume first (one for a single archive).
using Volumes = std::vector<std::string>;

// The bytes of stored (uncompressed) RAR archives. With `volumeData` 0 the archive is a single
// file; otherwise each volume carries at most that many bytes of member data, and a member that
// does not fit is split over as many volumes as it needs.
Volumes StoredRar4(const std::vector<FixtureMember>& members, size_t volumeData = 0);
Volumes StoredRar5(const std::vector<FixtureMember>& members, size_t volumeData = 0);

// A single stored RAR 4 archive with one member whose data is too large to hold in memory: the
// bytes that go before its data and after it. `crc` is the CRC-32 of the data.
struct Rar4Frame {
    std::string head;
    std::string tail;
};
Rar4Frame StoredRar4Frame(const std::string& name, uint64_t size, uint32_t crc);

}  // namespace korvane::test
