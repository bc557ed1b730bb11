#include "archive_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "crc32.h"
#include "unique_fd.h"

namespace korvane::unrar {

namespace {

// One volume, read at offsets; a read past its end yields fewer bytes.
class VolumeFile {
  public:
    // Only a regular file is opened: a pipe would block here, and its bytes could not be read
    // a second time by libarchive anyway.
    explicit VolumeFile(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            size_ = uint64_t(st.st_size);
        }
    }

    uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`, or false.
    bool Read(uint64_t offset, size_t count, std::string& bytes) const {
        bytes.resize(count);
        size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(fd_.get(), bytes.data() + done, count - done, off_t(offset + done));
            if (got <= 0) {
                return false;
            }
            done += size_t(got);
        }
        return true;
    }

  private:
    UniqueFd fd_;
    uint64_t size_ = 0;
};

uint32_t Le16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(std::string_view b, size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// Reads a RAR 5 variable-length integer at `at`, advancing it; false when it runs off the end.
bool Vint(std::string_view b, size_t& at, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at < b.size(); shift += 7) {
        const auto byte = uint8_t(b[at++]);
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            return true;
        }
    }
    return false;
}

// A file header as far as the layout needs it.
struct PartHeader {
    bool continues = false;  // the member began in an earlier volume
    bool goesOn = false;     // the member goes on in the next volume
    bool plain = false;      // stored without compression or encryption
    uint64_t unpacked = 0;
    std::optional<uint32_t> crc;
};

// A part's header: its first one opens a member, later ones update the CRC. The member is
// complete only once the part's data has been seen whole (AddData).
void AddPart(ArchiveLayout& layout, size_t volume, const PartHeader& part) {
    if (!part.continues) {
        layout.members.push_back({volume, part.unpacked, part.crc, {}, part.plain, false});
    } else if (!layout.members.empty()) {
        LayoutMember& member = layout.members.back();
        member.crc = part.crc;
        member.plain = member.plain && part.plain;
        member.complete = false;
    }
}

// The data of the part whose header was added last, found whole inside its volume.
void AddData(ArchiveLayout& layout, const PartHeader& part, DataPart data) {
    if (layout.members.empty()) {
        return;
    }
    LayoutMember& member = layout.members.back();
    // A continuation without the member's start, or a gap between parts, is no data to read.
    if (part.continues != !member.parts.empty()) {
        member.plain = false;
    }
    member.parts.push_back(data);
    member.complete = !part.goesOn;
}

// How the walk over one volume ended. It goes on with the next volume only when the volume was
// read to its end and its main header says it belongs to a volume set, so that an unrelated
// file that happens to have the next volume's name is never taken in.
enum class Walk { kNextVolume, kDone, kTruncated };

Walk AtVolumeEnd(bool volumeSet) {
    return volumeSet ? Walk::kNextVolume : Walk::kDone;
}

// RAR 4 (RAR 2.9 to 4.x) block header: HEAD_CRC 16, HEAD_TYPE 8, HEAD_FLAGS 16, HEAD_SIZE 16.
// File (0x74) and service (0x7A) headers go on with PACK_SIZE 32, UNP_SIZE 32, HOST_OS 8,
// FILE_CRC 32, ..., and with flag LARGE (0x0100) HIGH_PACK_SIZE 32 and HIGH_UNP_SIZE 32 at 32;
// their packed data follows the header. Other blocks with flag 0x8000 carry ADD_SIZE 32 at 7.
// The main header (0x73) has flag VOLUME 0x0001; the end block (0x7B) closes the volume.
Walk WalkRar4(const VolumeFile& file, size_t volume, ArchiveLayout& layout) {
    std::string h;
    uint64_t pos = 7;
    bool volumeSet = false;
    while (pos < file.size()) {
        if (!file.Read(pos, 7, h)) {
            return Walk::kTruncated;
        }
        const uint8_t type = uint8_t(h[2]);
        const uint32_t flags = Le16(h, 3);
        const uint32_t headSize = Le16(h, 5);
        if (headSize < 7) {
            return Walk::kDone;
        }
        uint64_t dataSize = 0;
        std::optional<PartHeader> part;
        if (type == 0x74 || type == 0x7a) {
            const bool large = flags & 0x0100;
            const size_t fixed = large ? 40 : 32;
            if (headSize < fixed) {
                return Walk::kDone;
            }
            if (!file.Read(pos, fixed, h)) {
                return Walk::kTruncated;
            }
            dataSize = Le32(h, 7);
            uint64_t unpacked = Le32(h, 11);
            if (large) {
                dataSize |= uint64_t(Le32(h, 32)) << 32;
                unpacked |= uint64_t(Le32(h, 36)) << 32;
            }
            if (type == 0x74) {
                // METHOD at 25: 0x30 is storing; flag 0x0004 marks encrypted data. HEAD_CRC is
                // the low half of the CRC-32 of the header from HEAD_TYPE on: data found through
                // a damaged header is not read directly.
                std::string whole;
                if (!file.Read(pos, headSize, whole)) {
                    return Walk::kTruncated;
                }
                const bool sound =
                    (Crc32(0, whole.data() + 2, whole.size() - 2) & 0xffff) == Le16(whole, 0);
                part = PartHeader{bool(flags & 0x0001), bool(flags & 0x0002),
                                  sound && uint8_t(h[25]) == 0x30 && !(flags & 0x0004), unpacked,
                                  Le32(h, 16)};
                AddPart(layout, volume, *part);
            }
        } else if (flags & 0x8000) {
            if (!file.Read(pos, 11, h)) {
                return Walk::kTruncated;
            }
            dataSize = Le32(h, 7);
        }
        if (type == 0x73) {
            volumeSet = flags & 0x0001;
        } else if (type == 0x7b) {
            return AtVolumeEnd(volumeSet);
        }
        // A 64-bit size from a damaged header could wrap the position round to an earlier
        // block and walk in a circle for ever: data that runs past the end is a cut.
        if (headSize > file.size() - pos || dataSize > file.size() - pos - headSize) {
            return Walk::kTruncated;
        }
        if (part) {
            AddData(layout, *part, {volume, pos + headSize, dataSize});
        }
        pos += headSize + dataSize;
    }
    return pos > file.size() ? Walk::kTruncated : AtVolumeEnd(volumeSet);
}

// Whether a RAR 5 extra area (records of SIZE vint, TYPE vint, data) holds an encryption
// record (type 1). An area that cannot be read counts as one: nothing is read on a guess.
bool HasEncryptionRecord(std::string_view extra) {
    size_t at = 0;
    while (at < extra.size()) {
        uint64_t size = 0, type = 0;
        if (!Vint(extra, at, size) || size > extra.size() - at) {
            return true;
        }
        size_t typeAt = at;
        if (!Vint(extra, typeAt, type) || type == 1) {
            return true;
        }
        at += size_t(size);
    }
    return false;
}

// RAR 5 block: CRC32 32, HEADER_SIZE vint (from the next field), TYPE vint, FLAGS vint
// (EXTRA 0x0001: EXTRA_SIZE vint follows; DATA 0x0002: DATA_SIZE vint follows; SPLIT_BEFORE
// 0x0008). A file header (2) goes on with FILE_FLAGS vint (TIME 0x0002: 32-bit time follows;
// CRC 0x0004: CRC32 follows), UNPACKED_SIZE vint, ATTRIBUTES vint. The main header (1) has
// ARCHIVE_FLAGS vint with VOLUME 0x0001; the end header (5) closes the volume.
Walk WalkRar5(const VolumeFile& file, size_t volume, ArchiveLayout& layout) {
    std::string h;
    uint64_t pos = 8;
    bool volumeSet = false;
    while (pos < file.size()) {
        // CRC32 and at most three bytes of HEADER_SIZE (headers are limited to 2 MiB).
        const size_t probe = size_t(std::min<uint64_t>(7, file.size() - pos));
        if (probe < 5 || !file.Read(pos, probe, h)) {
            return Walk::kTruncated;
        }
        size_t at = 4;
        uint64_t headerSize = 0;
        if (!Vint(h, at, headerSize)) {
            return probe < 7 ? Walk::kTruncated : Walk::kDone;
        }
        if (headerSize == 0 || headerSize > (2u << 20)) {
            return Walk::kDone;
        }
        const uint64_t headerStart = pos + at;
        // The header's CRC32 covers HEADER_SIZE and the header itself.
        const uint32_t storedCrc = Le32(h, 0);
        const uint32_t sizeCrc = Crc32(0, h.data() + 4, at - 4);
        if (!file.Read(headerStart, size_t(headerSize), h)) {
            return Walk::kTruncated;
        }
        at = 0;
        uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        std::optional<PartHeader> part;
        if (!Vint(h, at, type) || !Vint(h, at, flags) ||
            ((flags & 0x0001) && !Vint(h, at, extraSize)) ||
            ((flags & 0x0002) && !Vint(h, at, dataSize))) {
            return Walk::kDone;
        }
        if (type == 1) {
            uint64_t archiveFlags = 0;
            if (!Vint(h, at, archiveFlags)) {
                return Walk::kDone;
            }
            volumeSet = archiveFlags & 0x0001;
        } else if (type == 2) {
            uint64_t fileFlags = 0, unpacked = 0, attributes = 0;
            if (!Vint(h, at, fileFlags) || !Vint(h, at, unpacked) || !Vint(h, at, attributes)) {
                return Walk::kDone;
            }
            if (fileFlags & 0x0002) {
                at += 4;
            }
            std::optional<uint32_t> crc;
            if (fileFlags & 0x0004) {
                if (at + 4 > h.size()) {
                    return Walk::kDone;
                }
                crc = Le32(h, at);
                at += 4;
            }
            // COMPRESSION vint: method in bits 7 to 9, 0 for storing.
            uint64_t compression = 0;
            const bool stored =
                Crc32(sizeCrc, h.data(), h.size()) == storedCrc && Vint(h, at, compression) &&
                ((compression >> 7) & 7) == 0 && extraSize <= h.size() &&
                !HasEncryptionRecord(std::string_view(h).substr(h.size() - size_t(extraSize)));
            part = PartHeader{bool(flags & 0x0008), bool(flags & 0x0010), stored, unpacked, crc};
            AddPart(layout, volume, *part);
        } else if (type == 4) {
            return Walk::kDone;  // encrypted headers: nothing more can be read
        } else if (type == 5) {
            return AtVolumeEnd(volumeSet);
        }
        if (headerStart + headerSize > file.size() ||
            dataSize > file.size() - headerStart - headerSize) {
            return Walk::kTruncated;  // as above: never let a size wrap the position
        }
        if (part) {
            AddData(layout, *part, {volume, headerStart + headerSize, dataSize});
        }
        pos = headerStart + headerSize + dataSize;
    }
    return pos > file.size() ? Walk::kTruncated : AtVolumeEnd(volumeSet);
}

}  // namespace

bool LayoutMember::ReadableDirectly() const {
    if (!plain || !complete || !crc || parts.empty()) {
        return false;
    }
    uint64_t total = 0;
    for (const DataPart& part : parts) {
        total += part.size;
    }
    return total == size;
}

ArchiveLayout ReadArchiveLayout(const std::vector<std::string>& volumes) {
    static constexpr std::string_view kRar4Signature("Rar!\x1a\x07\x00", 7);
    static constexpr std::string_view kRar5Signature("Rar!\x1a\x07\x01\x00", 8);
    ArchiveLayout layout;
    std::string start;
    for (size_t volume = 0; volume < volumes.size(); ++volume) {
        const VolumeFile file(volumes[volume]);
        if (!file.Read(0, 8, start)) {
            break;
        }
        Walk walk = Walk::kDone;
        if (start.compare(0, 7, kRar4Signature) == 0) {
            walk = WalkRar4(file, volume, layout);
        } else if (start == kRar5Signature) {
            walk = WalkRar5(file, volume, layout);
        }
        if (walk != Walk::kNextVolume) {
            layout.truncated = walk == Walk::kTruncated;
            break;
        }
    }
    return layout;
}

}  // namespace korvane::unrar
