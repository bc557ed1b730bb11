#include "rar_reader.h"

#include <archive.h>
#include <archive_entry.h>

namespace korvane::unrar {

namespace {

// The read size for each volume. Stored members reach the caller in pieces of up to this size
// straight from libarchive's buffer, so larger reads mean fewer read and write calls; beyond a
// megabyte the gain is lost in the noise while the buffer keeps leaving the processor caches.
constexpr size_t kReadBlockSize = size_t(1) << 20;

}  // namespace

RarReader::RarReader() = default;

RarReader::~RarReader() {
    archive_read_free(archive_);
}

bool RarReader::Open(const std::vector<std::string>& volumes) {
    volumes_ = volumes;
    layout_ = ReadArchiveLayout(volumes);
    return OpenFrom(0);
}

bool RarReader::OpenFrom(size_t firstVolume) {
    archive_read_free(archive_);
    archive_ = archive_read_new();
    // Only the two RAR readers: anything else is not an archive this tool is meant to open.
    archive_read_support_format_rar(archive_);
    archive_read_support_format_rar5(archive_);
    openedFrom_ = firstVolume;
    std::vector<const char*> names;
    for (size_t i = firstVolume; i < volumes_.size(); ++i) {
        names.push_back(volumes_[i].c_str());
    }
    names.push_back(nullptr);
    return archive_read_open_filenames(archive_, names.data(), kReadBlockSize) == ARCHIVE_OK;
}

RarReader::Step RarReader::Next(Member& member) {
    archive_entry* entry = nullptr;
    int result = archive_read_next_header(archive_, &entry);
    while (result == ARCHIVE_EOF && seen_ < layout_.members.size() &&
           layout_.members[seen_].firstVolume > openedFrom_) {
        if (!OpenFrom(layout_.members[seen_].firstVolume)) {
            return Step::kFailed;
        }
        result = archive_read_next_header(archive_, &entry);
    }
    if (result == ARCHIVE_EOF) {
        if (layout_.truncated) {
            error_ = "the archive ends in the middle of a header or of data";
            return Step::kFailed;
        }
        return Step::kEnd;
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        return Step::kFailed;
    }
    if (result == ARCHIVE_WARN) {
        NoteWarning();
    }
    // The UTF-8 form does not depend on the locale; a name that has none (stored in some
    // 8-bit code page) keeps its bytes as they are.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) {
        name = archive_entry_pathname(entry);
    }
    member.name = name ? name : "";
    member.isFile = archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
                    !archive_entry_symlink(entry);
    member.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    // The headers' view and libarchive's are matched by position; a size that differs means
    // they went apart, and then no checksum is better than a wrong one.
    member.crc.reset();
    member.storedParts.clear();
    if (seen_ < layout_.members.size() && member.size >= 0 &&
        layout_.members[seen_].size == uint64_t(member.size)) {
        const LayoutMember& found = layout_.members[seen_];
        member.crc = found.crc;
        if (member.isFile && found.ReadableDirectly()) {
            member.storedParts = found.parts;
        }
    }
    ++seen_;
    return Step::kMember;
}

RarReader::Piece RarReader::Read(DataBlock& block) {
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive_, &block.data, &block.size, &offset);
    block.offset = offset;
    if (result == ARCHIVE_EOF) {
        return Piece::kEnd;
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        return Piece::kFailed;
    }
    if (result == ARCHIVE_WARN) {
        NoteWarning();
    }
    return Piece::kData;
}

std::string RarReader::error() const {
    if (!error_.empty()) {
        return error_;
    }
    const char* message = archive_ ? archive_error_string(archive_) : nullptr;
    return message ? message : "unknown libarchive error";
}

void RarReader::NoteWarning() {
    const char* message = archive_error_string(archive_);
    if (message) {
        warnings_.emplace_back(message);
    }
}

}  // namespace korvane::unrar
