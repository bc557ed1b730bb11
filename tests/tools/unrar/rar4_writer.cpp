// Stored RAR 4 archives (the format of RAR 2.9 to 4.x), as WinRAR writes them on Windows.
//
// Every block starts with HEAD_CRC (16 bits: the low half of the CRC-32 of the rest of the
// header), HEAD_TYPE (8), HEAD_FLAGS (16) and HEAD_SIZE (16, the whole header). A volume is:
//   marker block  "Rar!" 1A 07 00
//   archive header  type 0x73, 6 reserved bytes; flags VOLUME 0x0001, FIRSTVOLUME 0x0100
//   file header  type 0x74, flags LONG_BLOCK 0x8000, SPLIT_BEFORE 0x0001, SPLIT_AFTER 0x0002,
//                UNICODE 0x0200, folder 0x00E0; then PACK_SIZE 32, UNP_SIZE 32, HOST_OS 8,
//                FILE_CRC 32, FTIME 32 (DOS), UNP_VER 8, METHOD 8 (0x30 stored), NAME_SIZE 16,
//                ATTR 32, the name; the packed data follows the header
//   end block  type 0x7B; flag NEXT_VOLUME 0x0001 on every volume but the last
// A split member has a header in each volume it touches, each with the full unpacked size; the
// CRC of a part that goes on covers that part, the last part's covers the whole member.

#include <string_view>

#include "fixture_member.h"
#include "rar_bytes.h"

namespace korvane::test {

namespace {

using rar::PutLe16;
using rar::PutLe32;

constexpr uint8_t kMainHead = 0x73;
constexpr uint8_t kFileHead = 0x74;
constexpr uint8_t kEndHead = 0x7B;
constexpr uint8_t kHostWin32 = 2;
constexpr uint32_t kDosTime = (31u << 25) | (1u << 21) | (1u << 16);  // 2011-01-01 00:00

void PutBlock(std::string& out, uint8_t type, uint16_t flags, std::string_view body) {
    std::string header;
    header += char(type);
    PutLe16(header, flags);
    PutLe16(header, uint16_t(7 + body.size()));
    header += body;
    PutLe16(out, uint16_t(rar::Crc32(header) & 0xffff));
    out += header;
}

// UTF-8 to UTF-16 code units (the fixtures use only the Basic Multilingual Plane).
std::u16string Utf16(std::string_view utf8) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : lead & 0x0f;
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        }
        units += char16_t(code);
        i += size_t(length);
    }
    return units;
}

// The name field: plain bytes for an ASCII name; otherwise WinRAR's Unicode form, an 8-bit
// stand-in, a NUL and the encoded UTF-16 name. The encoding used here is the simplest it has:
// a high byte (unused), then per group of four characters a flag byte with the 2-bit code 2
// for each ("both bytes follow, low first").
std::string NameField(const std::string& name, bool& unicode) {
    std::string stored = name;
    for (char& c : stored) {
        if (c == '/') {
            c = '\\';
        }
    }
    unicode = false;
    for (char c : stored) {
        unicode = unicode || static_cast<unsigned char>(c) >= 0x80;
    }
    if (!unicode) {
        return stored;
    }
    const std::u16string units = Utf16(stored);
    std::string field;
    for (char16_t unit : units) {
        field += unit < 0x80 ? char(unit) : '_';
    }
    field += '\0';
    field += '\0';  // high byte
    for (size_t i = 0; i < units.size(); ++i) {
        if (i % 4 == 0) {
            field += char(0xAA);
        }
        field += char(units[i] & 0xff);
        field += char(units[i] >> 8);
    }
    return field;
}

struct FileHeader {
    std::string name;
    bool folder = false;
    uint64_t packSize = 0;
    uint64_t unpackedSize = 0;
    uint32_t crc = 0;
    bool before = false;
    bool after = false;
    bool compressed = false;
    bool encrypted = false;
};

// Sizes from 4 GiB on need the LARGE flag 0x0100 and the high halves after ATTR.
void PutFileHeader(std::string& out, const FileHeader& file) {
    bool unicode = false;
    const std::string name = NameField(file.name, unicode);
    const bool large = file.packSize > 0xffffffffu || file.unpackedSize > 0xffffffffu;
    const uint16_t flags = 0x8000 | (file.before ? 0x0001 : 0) | (file.after ? 0x0002 : 0) |
                           (large ? 0x0100 : 0) | (unicode ? 0x0200 : 0) |
                           (file.folder ? 0x00E0 : 0) | (file.encrypted ? 0x0004 : 0);
    std::string body;
    PutLe32(body, uint32_t(file.packSize));
    PutLe32(body, uint32_t(file.unpackedSize));
    body += char(kHostWin32);
    PutLe32(body, file.crc);
    PutLe32(body, kDosTime);
    body += char(29);                             // version needed: 2.9
    body += char(file.compressed ? 0x33 : 0x30);  // normal compression, or stored
    PutLe16(body, uint16_t(name.size()));
    PutLe32(body, file.folder ? 0x10 : 0x20);  // Windows attributes: folder, archive
    if (large) {
        PutLe32(body, uint32_t(file.packSize >> 32));
        PutLe32(body, uint32_t(file.unpackedSize >> 32));
    }
    body += name;
    PutBlock(out, kFileHead, flags, body);
}

std::string VolumeStart(uint16_t mainFlags) {
    std::string out = std::string("Rar!\x1a\x07\x00", 7);
    PutBlock(out, kMainHead, mainFlags, std::string(6, '\0'));
    return out;
}

}  // namespace

Volumes StoredRar4(const std::vector<FixtureMember>& members, size_t volumeData) {
    const std::vector<std::vector<rar::Part>> layout = rar::LayOut(members, volumeData);
    const bool multi = layout.size() > 1;
    Volumes volumes;
    for (size_t v = 0; v < layout.size(); ++v) {
        std::string out = VolumeStart(multi ? (v == 0 ? 0x0101 : 0x0001) : 0);
        for (const rar::Part& part : layout[v]) {
            const FixtureMember& member = *part.member;
            const std::string_view data =
                std::string_view(member.data).substr(part.offset, part.size);
            PutFileHeader(out, {member.name, member.folder, part.size, member.data.size(),
                                part.after ? rar::Crc32(data) : rar::Crc32(member.data),
                                part.before, part.after, member.compressed, member.encrypted});
            out.append(data);
        }
        PutBlock(out, kEndHead, v + 1 < layout.size() ? 0x0001 : 0, {});
        volumes.push_back(std::move(out));
    }
    return volumes;
}

Rar4Frame StoredRar4Frame(const std::string& name, uint64_t size, uint32_t crc) {
    Rar4Frame frame;
    frame.head = VolumeStart(0);
    PutFileHeader(frame.head, {name, false, size, size, crc, false, false});
    PutBlock(frame.tail, kEndHead, 0, {});
    return frame;
}

}  // namespace korvane::test
