#include "ts/ts_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "mux_error.h"

namespace tsmuxer {

namespace {
constexpr uint64_t kAlignedUnit = 32 * 192;
constexpr size_t kMoveChunk = 1 << 20;
constexpr uint64_t kReserveStep = 32 << 20;
}  // namespace

TsFileWriter::TsFileWriter(std::string path, uint64_t splitBytes)
    : TsFileWriter(
          [path, splitBytes](int part) { return splitBytes ? PartName(path, part) : path; },
          splitBytes) {}

TsFileWriter::TsFileWriter(Namer namer, uint64_t splitBytes, bool alignedUnits)
    : namer_(std::move(namer)), splitBytes_(splitBytes), alignedUnits_(alignedUnits) {
    if (alignedUnits_ && splitBytes_) {
        // Room for the padding, so that no padded clip passes the size.
        splitBytes_ -= std::min<uint64_t>(splitBytes_ / 2, kAlignedUnit - 192);
    }
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    spare_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    openPart();
}

TsFileWriter::~TsFileWriter() {
    try {
        writer_.drain();
    } catch (const MuxError&) {
        // The run failed already; its error was reported where it happened.
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string TsFileWriter::PartName(const std::string& path, int part) {
    const std::filesystem::path p(path);
    std::filesystem::path name = p.parent_path() / p.stem();
    return name.string() + ".split." + std::to_string(part) + p.extension().string();
}

void TsFileWriter::openPart() {
    ++part_;
    const std::string name = namer_(part_);
    // Only a regular file is ever written, and only a file this run created is ever removed
    // again: a FIFO or a device node at the output path stays as it is.
    bool created = true;
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == EEXIST) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw MuxError("cannot write \"" + name + "\": not a regular file");
        }
        created = false;
        fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        if (fd_ >= 0 && (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode))) {
            ::close(fd_);
            fd_ = -1;
            throw MuxError("cannot write \"" + name + "\": not a regular file");
        }
        if (fd_ >= 0 && (::fcntl(fd_, F_SETFL, 0) != 0 || ::ftruncate(fd_, 0) != 0)) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            throw MuxError("cannot write \"" + name + "\": " + std::strerror(error));
        }
    }
    if (fd_ < 0) {
        throw MuxError("cannot create \"" + name + "\": " + std::strerror(errno));
    }
    files_.push_back(name);
    if (created) {
        created_.push_back(name);
    }
    partBytes_ = 0;
    partPackets_ = 0;
    reserved_ = 0;
    cutOffset_ = 0;
    cutPacket_ = 0;
    pictureInPart_ = false;
    clip_ = ClipIndex{name, 0, {}, {}};
}

uint64_t TsFileWriter::padToAlignedUnit(int fd, uint64_t bytes, const std::string& name) {
    if (!alignedUnits_ || bytes % kAlignedUnit == 0 || bytes < 192) {
        return 0;
    }
    // Null packets (ISO/IEC 13818-1, 2.4.3.3: PID 0x1FFF) arriving right after the last one.
    uint8_t last[4];
    if (::pread(fd, last, 4, off_t(bytes - 192)) != 4) {
        throw MuxError("cannot read back \"" + name + "\": " + std::strerror(errno));
    }
    uint32_t ats =
        uint32_t(last[0]) << 24 | uint32_t(last[1]) << 16 | uint32_t(last[2]) << 8 | last[3];
    std::vector<uint8_t> padding;
    uint64_t added = 0;
    for (uint64_t size = bytes; size % kAlignedUnit != 0; size += 192, ++added) {
        ats = (ats & 0xC0000000u) | ((ats + 1) & 0x3FFFFFFFu);
        const uint8_t header[8] = {uint8_t(ats >> 24),
                                   uint8_t(ats >> 16),
                                   uint8_t(ats >> 8),
                                   uint8_t(ats),
                                   0x47,
                                   0x1F,
                                   0xFF,
                                   0x10};
        padding.insert(padding.end(), header, header + 8);
        padding.insert(padding.end(), 184, 0xFF);
    }
    if (::pwrite(fd, padding.data(), padding.size(), off_t(bytes)) != ssize_t(padding.size())) {
        throw MuxError("cannot write \"" + name + "\": " + std::strerror(errno));
    }
    total_ += padding.size();
    return added;
}

void TsFileWriter::preallocate() {
    while (reserve_ && partBytes_ > reserved_) {
        // Only a saving: where the file system cannot (or the disk is nearly full), the writes
        // go on as they would without it and report any error themselves.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(reserved_), off_t(kReserveStep)) != 0) {
            reserve_ = errno != EOPNOTSUPP && errno != ENOSYS;
            if (!reserve_ || errno != EINTR) {
                return;
            }
            continue;
        }
        reserved_ += kReserveStep;
    }
}

void TsFileWriter::ClosePart(int fd, const std::string& name, bool reserved) {
    // Cutting a file to its own size frees the blocks reserved past its end.
    struct stat st {};
    if (reserved && (::fstat(fd, &st) != 0 || ::ftruncate(fd, st.st_size) != 0)) {
        const int error = errno;
        ::close(fd);
        throw MuxError("cannot write \"" + name + "\": " + std::strerror(error));
    }
    if (::close(fd) != 0) {
        throw MuxError("cannot write \"" + name + "\": " + std::strerror(errno));
    }
}

void TsFileWriter::flush() {
    if (buffered_ > 0) {
        preallocate();
        writer_.write(fd_, buffer_.get(), buffered_, files_.back());
        std::swap(buffer_, spare_);
        buffered_ = 0;
    }
}

void TsFileWriter::settle() {
    flush();
    writer_.drain();
}

void TsFileWriter::beginEntryPoint() {
    if (pictureInPart_) {
        cutOffset_ = partBytes_;
        cutPacket_ = partPackets_;
    }
    clip_.span.add(pending_);
    pending_ = {};
}

void TsFileWriter::videoPicture(int64_t pts, int64_t end) {
    pending_.add(pts, end);
}

void TsFileWriter::entryPicture(int64_t pts) {
    clip_.entries.push_back({pts, partPackets_, partPackets_});
    pictureInPart_ = true;
}

void TsFileWriter::endEntryPicture() {
    if (!clip_.entries.empty()) {
        clip_.entries.back().endPacket = partPackets_;
    }
}

void TsFileWriter::cut() {
    settle();
    const std::string oldName = files_.back();
    const int oldFd = fd_;
    ClipIndex oldClip = std::move(clip_);
    const uint64_t oldBytes = partBytes_;
    const uint64_t oldPackets = partPackets_;
    const uint64_t cutAt = cutOffset_;
    const uint64_t cutPacket = cutPacket_;
    const bool oldReserved = reserved_ > 0;
    if (cutAt == 0) {
        forcedCut_ = true;  // a single picture group larger than the split size
    }
    fd_ = -1;
    try {
        openPart();
        // What goes on in the new part (the moved entry point, or the rest of a picture group
        // that had to be cut) holds a picture.
        pictureInPart_ = true;
        if (cutAt > 0) {
            // Move the bytes after the entry point into the new part.
            std::vector<uint8_t> chunk(kMoveChunk);
            for (uint64_t pos = cutAt; pos < oldBytes;) {
                const ssize_t got =
                    ::pread(oldFd, chunk.data(),
                            size_t(std::min<uint64_t>(chunk.size(), oldBytes - pos)), off_t(pos));
                if (got <= 0) {
                    throw MuxError("cannot read back \"" + oldName + "\": " + std::strerror(errno));
                }
                WriteAll(fd_, chunk.data(), size_t(got), files_.back());
                pos += uint64_t(got);
            }
            if (::ftruncate(oldFd, off_t(cutAt)) != 0) {
                throw MuxError("cannot truncate \"" + oldName + "\": " + std::strerror(errno));
            }
            partBytes_ = oldBytes - cutAt;
            partPackets_ = oldPackets - cutPacket;
            std::vector<EntryPoint> kept;
            for (const auto& entry : oldClip.entries) {
                if (entry.packet >= cutPacket) {
                    clip_.entries.push_back(
                        {entry.pts, entry.packet - cutPacket, entry.endPacket - cutPacket});
                } else {
                    kept.push_back(entry);
                }
            }
            oldClip.entries = std::move(kept);
            oldClip.packets = cutPacket + padToAlignedUnit(oldFd, cutAt, oldName);
            // The pictures after the entry point went with it; clip_.span starts empty.
        } else {
            oldClip.packets = oldPackets + padToAlignedUnit(oldFd, oldBytes, oldName);
            oldClip.span.add(pending_);
            pending_ = {};
        }
    } catch (...) {
        ::close(oldFd);
        throw;
    }
    ClosePart(oldFd, oldName, oldReserved);
    if (onClip) {
        onClip(oldClip);
    }
}

void TsFileWriter::finish() {
    settle();
    const uint64_t padding = padToAlignedUnit(fd_, partBytes_, files_.back());
    const int fd = fd_;
    fd_ = -1;
    ClosePart(fd, files_.back(), reserved_ > 0);
    clip_.packets = partPackets_ + padding;
    clip_.span.add(pending_);
    pending_ = {};
    if (onClip) {
        onClip(clip_);
    }
}

void TsFileWriter::abandon() {
    try {
        writer_.drain();
    } catch (const MuxError&) {
        // Whatever failed, the files go.
    }
    if (fd_ >= 0) {
        try {
            ClosePart(fd_, files_.back(), reserved_ > 0);
        } catch (const MuxError&) {
            // Closed all the same; the run failed already.
        }
        fd_ = -1;
    }
    for (const auto& name : created_) {
        ::unlink(name.c_str());
    }
}

}  // namespace tsmuxer
