// Stored RAR 5 archives.
//
// A volume is the signature "Rar!" 1A 07 01 00 followed by blocks. Every block is CRC32 (32
// bits, over the rest of the header), HEADER_SIZE (vint, counted from the next field), TYPE
// (vint), FLAGS (vint: EXTRA 0x0001 when an extra area ends the header, DATA 0x0002 when a data
// area follows, SPLIT_BEFORE 0x0008, SPLIT_AFTER 0x0010), EXTRA_SIZE (vint, with EXTRA),
// DATA_SIZE (vint, with DATA), then the type's fields:
//   main header (1)  archive flags (VOLUME 0x0001, VOLUME_NUMBER 0x0002), volume number
//                    (vint, from the second volume on: 1, 2, ...)
//   file header (2)  file flags (DIRECTORY 0x0001, CRC32 0x0004), unpacked size, attributes
//                    (Unix mode), CRC32 of the data (32 bits), compression info (0: stored;
//                    the method in bits 7 to 9),
//                    host OS (1: Unix), name length, UTF-8 name with "/"; the data follows
//   end header (5)   end flags (NOT_LAST_VOLUME 0x0001)
// libarchive insists on a data area in every file header, so folders carry an empty one.

#include <string_view>

#include "fixture_member.h"
#include "rar_bytes.h"

namespace korvane::test {

namespace {

using rar::PutLe32;
using rar::PutVint;

void PutBlock(std::string& out, std::string_view header) {
    std::string sized;
    PutVint(sized, header.size());
    sized += header;
    PutLe32(out, rar::Crc32(sized));
    out += sized;
}

std::string FileHeader(const rar::Part& part) {
    const FixtureMember& member = *part.member;
    const std::string_view data = std::string_view(member.data).substr(part.offset, part.size);
    // An encryption record as a packer writes one: version 0, flags 0, KDF count 15, salt and
    // initialisation vector (zeros here).
    std::string extra;
    if (member.encrypted) {
        std::string record;
        PutVint(record, 1);
        PutVint(record, 0);
        PutVint(record, 0);
        record += char(15);
        record += std::string(32, '\0');
        PutVint(extra, record.size());
        extra += record;
    }
    std::string header;
    PutVint(header, 2);
    PutVint(header, 0x0002 | (extra.empty() ? 0 : 0x0001) | (part.before ? 0x0008 : 0) |
                        (part.after ? 0x0010 : 0));
    if (!extra.empty()) {
        PutVint(header, extra.size());
    }
    PutVint(header, part.size);
    PutVint(header, 0x0004 | (member.folder ? 0x0001 : 0));
    PutVint(header, member.data.size());
    PutVint(header, member.folder ? 040755 : 0100644);
    PutLe32(header, part.after ? rar::Crc32(data) : rar::Crc32(member.data));
    PutVint(header, member.compressed ? 3 << 7 : 0);  // method 3 in bits 7 to 9, or stored
    PutVint(header, 1);
    PutVint(header, member.name.size());
    header += member.name;
    header += extra;
    return header;
}

}  // namespace

Volumes StoredRar5(const std::vector<FixtureMember>& members, size_t volumeData) {
    const std::vector<std::vector<rar::Part>> layout = rar::LayOut(members, volumeData);
    const bool multi = layout.size() > 1;
    Volumes volumes;
    for (size_t v = 0; v < layout.size(); ++v) {
        std::string out = std::string("Rar!\x1a\x07\x01\x00", 8);
        std::string main;
        PutVint(main, 1);
        PutVint(main, 0);
        PutVint(main, (multi ? 0x0001 : 0) | (v > 0 ? 0x0002 : 0));
        if (v > 0) {
            PutVint(main, v);
        }
        PutBlock(out, main);
        for (const rar::Part& part : layout[v]) {
            PutBlock(out, FileHeader(part));
            out.append(part.member->data, part.offset, part.size);
        }
        std::string end;
        PutVint(end, 5);
        PutVint(end, 0);
        PutVint(end, v + 1 < layout.size() ? 0x0001 : 0);
        PutBlock(out, end);
        volumes.push_back(std::move(out));
    }
    return volumes;
}

}  // namespace korvane::test
