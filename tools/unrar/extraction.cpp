#include "extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "member_name.h"
#include "output_file.h"
#include "rar_reader.h"
#include "stored_data.h"
#include "unique_fd.h"
#include "write_behind.h"

namespace korvane::unrar {

namespace {

Outcome Failure(ExitStatus status, std::string message, const RarReader& reader) {
    return {status, std::move(message), reader.warnings()};
}

// Feeds the member's data from libarchive to the writer; a failure, or nothing.
std::optional<Outcome> FeedFromLibarchive(RarReader& reader, WriteBehind& writer,
                                          const OutputFile& output, const std::string& archive) {
    DataBlock block;
    for (;;) {
        switch (reader.Read(block)) {
            case RarReader::Piece::kData:
                if (!writer.Put(block.data, block.size, block.offset)) {
                    return Failure(kWriteError, output.error(), reader);
                }
                continue;
            case RarReader::Piece::kFailed:
                return Failure(kDamagedArchive, archive + " is damaged: " + reader.error(), reader);
            case RarReader::Piece::kEnd:
                return std::nullopt;
        }
    }
}

// Feeds a stored member's data to the writer straight from the volumes; a failure, or nothing.
std::optional<Outcome> FeedStored(const RarReader& reader, const Member& member,
                                  WriteBehind& writer, const OutputFile& output,
                                  const std::string& archive) {
    std::string error;
    switch (ReadStoredData(reader.volumes(), member.storedParts, writer, error)) {
        case StoredRead::kDone:
            return std::nullopt;
        case StoredRead::kReadFailed:
            return Failure(kDamagedArchive, archive + " is damaged: " + error, reader);
        case StoredRead::kWriteFailed:
            return Failure(kWriteError, output.error(), reader);
    }
    return std::nullopt;
}

Outcome CopyData(RarReader& reader, const Member& member, OutputFile& output,
                 const std::string& archive) {
    // The writer thread sums and writes each piece while the next one is read: from the
    // volumes themselves where the member is stored and its parts are known, through
    // libarchive for everything else (compressed, encrypted, or headers the walk left out).
    WriteBehind writer(output);
    const std::optional<Outcome> failure =
        member.storedParts.empty() ? FeedFromLibarchive(reader, writer, output, archive)
                                   : FeedStored(reader, member, writer, output, archive);
    if (failure) {
        return *failure;
    }
    if (!writer.Drain()) {
        return Failure(kWriteError, output.error(), reader);
    }
    // libarchive's stored RAR 5 reader checks no checksum, and none of the readers compares
    // the amount of data with the header: a member that ends early is damaged all the same.
    if (member.size >= 0 && output.length() != member.size) {
        return Failure(kDamagedArchive,
                       archive + " is damaged: " + member.name + " holds " +
                           std::to_string(output.length()) + " bytes instead of " +
                           std::to_string(member.size),
                       reader);
    }
    // libarchive checks no data checksum of stored members (archive_layout.h), so it is done
    // here; the header's CRC covers the data as it was packed, holes included.
    if (member.crc && writer.crc() != *member.crc) {
        return Failure(kChecksumError, archive + " is damaged: checksum error in " + member.name,
                       reader);
    }
    if (!output.Finish()) {
        return Failure(kWriteError, output.error(), reader);
    }
    return {kSuccess, {}, reader.warnings()};
}

// The volume that `name` in the open folder is (the same file, whatever its path), or "".
std::string VolumeNamed(const std::vector<std::string>& volumes, int folderFd,
                        const std::string& name) {
    struct stat target;
    if (::fstatat(folderFd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    for (const std::string& volume : volumes) {
        struct stat st;
        if (::stat(volume.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino) {
            return volume;
        }
    }
    return {};
}

}  // namespace

Outcome ExtractMember(const std::vector<std::string>& volumes, const std::string& wanted,
                      const std::string& folder) {
    const std::string& archive = volumes.front();
    RarReader reader;
    // The folder is checked before the archive is read, so that a wrong folder is reported at
    // once and not after a scan through a large archive.
    const UniqueFd destination(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (destination.get() < 0) {
        return Failure(kCreateError,
                       "cannot use destination folder " + folder + ": " + std::strerror(errno),
                       reader);
    }
    if (!reader.Open(volumes)) {
        return Failure(kOpenError, "cannot open " + archive + ": " + reader.error(), reader);
    }

    Member member;
    RarReader::Step step;
    bool sawOtherKind = false;  // a folder or link of that name
    while ((step = reader.Next(member)) == RarReader::Step::kMember) {
        const std::string listed = ListedName(member.name);
        if (listed != wanted && member.name != wanted) {
            continue;
        }
        if (!member.isFile) {
            sawOtherKind = true;
            continue;
        }
        const std::string fileName = ExtractedFileName(listed);
        if (fileName.empty()) {
            return Failure(kCreateError,
                           "refusing to extract " + wanted +
                               ": its name gives no file name inside the destination folder",
                           reader);
        }
        if (const std::string volume = VolumeNamed(volumes, destination.get(), fileName);
            !volume.empty()) {
            // Replacing it would delete the archive being read: the user's file, not ours.
            return Failure(kCreateError,
                           "refusing to extract " + wanted + " over the archive volume " + volume,
                           reader);
        }
        OutputFile output;
        if (!output.Create(destination.get(), fileName, folder + "/" + fileName)) {
            return Failure(kCreateError, output.error(), reader);
        }
        return CopyData(reader, member, output, archive);
    }
    if (step == RarReader::Step::kFailed) {
        return Failure(kDamagedArchive, archive + " is damaged: " + reader.error(), reader);
    }
    if (sawOtherKind) {
        return Failure(kNoSuchMember, wanted + " in " + archive + " is not a file", reader);
    }
    return Failure(kNoSuchMember, "no file " + wanted + " in " + archive, reader);
}

}  // namespace korvane::unrar
