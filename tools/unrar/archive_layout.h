#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::unrar {

// What the archive's own headers say about its members, read without libarchive. libarchive
// 3.6 computes the CRC-32 of stored members but never compares it with the header's (its RAR 4
// reader reports the end of the data before the check, its RAR 5 reader skips it for stored
// data), and its RAR 4 reader ends the archive at the end block of a volume when no member runs
// on into the next one. This walk over the headers gives the tool both missing pieces, and where
// each stored member's data lies, so that it can be read without libarchive.

// One stretch of a member's packed data: where it lies in which volume.
struct DataPart {
    size_t volume = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct LayoutMember {
    size_t firstVolume = 0;  // the volume that holds the member's first header
    uint64_t size = 0;       // unpacked size
    // CRC-32 of the whole data: from the header of the last part, as RAR keeps it there.
    std::optional<uint32_t> crc;
    // The data's parts in order, each lying whole inside its volume.
    std::vector<DataPart> parts;
    bool plain = true;      // every part is stored as it is: no compression, no encryption
    bool complete = false;  // the last part found is the member's last one

    // The data can be read straight from the volumes: plain, complete, with a checksum to
    // check it by, and its parts add up to the unpacked size.
    bool ReadableDirectly() const;
};

struct ArchiveLayout {
    // Members in archive order, as libarchive returns them: folders included, continuation
    // headers and service headers not. The walk stops at anything it does not understand
    // (a self-extracting stub, encrypted headers, damage); members up to there are kept.
    std::vector<LayoutMember> members;
    // A header or data runs past the end of its file. libarchive's RAR 5 reader takes a cut
    // inside a header for the archive's regular end; this tells the two apart.
    bool truncated = false;
};

ArchiveLayout ReadArchiveLayout(const std::vector<std::string>& volumes);

}  // namespace korvane::unrar
