#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive_layout.h"

struct archive;

namespace korvane::unrar {

// One member as its header describes it.
struct Member {
    std::string name;     // the stored path, "/" between its elements, UTF-8 where convertible
    bool isFile = false;  // a regular file with data of its own: no folder, link or copy
    int64_t size = -1;    // unpacked size in bytes; -1 when the header gives none
    // CRC-32 of the data as the header gives it, when it does (see archive_layout.h).
    std::optional<uint32_t> crc;
    // Where a member stored as it is (no compression, no encryption) lies in the volumes,
    // when the headers show all of it; empty otherwise. Its data can then be read straight
    // from there instead of through libarchive.
    std::vector<DataPart> storedParts;
};

// A piece of the current member's data, pointing into the reader's buffer: valid until the
// next call on the reader.
struct DataBlock {
    const void* data = nullptr;
    size_t size = 0;
    int64_t offset = 0;  // where the piece belongs in the member
};

// A RAR archive (RAR 4 or RAR 5, one file or a volume set) read through libarchive, member by
// member. Stored data comes straight out of the read buffer, without a copy. Where libarchive's
// RAR 4 reader stops at the end of a volume although the headers show more members in later
// volumes, the reading goes on from the volume that holds the next member.
class RarReader {
  public:
    RarReader();
    ~RarReader();
    RarReader(const RarReader&) = delete;
    RarReader& operator=(const RarReader&) = delete;

    // Opens the volumes as one archive; they are read in the order given. False when the first
    // cannot be opened or is no RAR archive.
    bool Open(const std::vector<std::string>& volumes);

    enum class Step { kMember, kEnd, kFailed };
    // Moves to the next member, skipping whatever is left of the current one's data.
    Step Next(Member& member);
    enum class Piece { kData, kEnd, kFailed };
    // The next piece of the current member's data: kData with a block, kEnd after its last
    // piece (once libarchive has also checked the checksum), kFailed on damage.
    Piece Read(DataBlock& block);

    // The volumes as opened, first one first.
    const std::vector<std::string>& volumes() const { return volumes_; }
    // libarchive's message for the last failure.
    std::string error() const;
    // Messages of things that went wrong without stopping the reading (a name that could not be
    // converted, for instance), oldest first.
    const std::vector<std::string>& warnings() const { return warnings_; }

  private:
    bool OpenFrom(size_t firstVolume);
    void NoteWarning();

    struct archive* archive_ = nullptr;
    std::vector<std::string> volumes_;
    ArchiveLayout layout_;
    size_t openedFrom_ = 0;  // the volume the current libarchive reader started with
    size_t seen_ = 0;        // members returned so far
    std::string error_;      // a failure found by the tool itself, not by libarchive
    std::vector<std::string> warnings_;
};

}  // namespace korvane::unrar
