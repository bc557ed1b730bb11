#pragma once

// The transport-stream file writer: one ".ts"/".m2ts" file, or with a split size parts named
// like it with ".split.N" before the extension (N from 1). A part never passes the size; it is
// cut before the last entry point that fits, so each part opens with PAT/PMT and a random-access
// picture, and the parts joined byte for byte give the unsplit stream.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ts/background_writer.h"
#include "ts/clip_index.h"
#include "ts/packet_sink.h"

namespace tsmuxer {

class TsFileWriter : public PacketSink {
  public:
    // Names the file of part N (from 1).
    using Namer = std::function<std::string(int part)>;

    // `splitBytes` 0: one file. Throws MuxError when the file cannot be created.
    TsFileWriter(std::string path, uint64_t splitBytes);
    // Files named by `namer` whether split or not (the clips of a disc tree). With
    // `alignedUnits` each file of 192-byte packets ends padded with null packets to a whole
    // number of aligned units (32 source packets, 6144 bytes), which is how Blu-ray players read
    // clips.
    TsFileWriter(Namer namer, uint64_t splitBytes, bool alignedUnits = false);
    ~TsFileWriter() override;

    void beginEntryPoint() override;
    void entryPicture(int64_t pts) override;
    void endEntryPicture() override;
    void videoPicture(int64_t pts, int64_t end) override;
    uint8_t* reserve(size_t size) override {
        if (splitBytes_ && partBytes_ + size > splitBytes_) {
            cut();
        }
        if (buffered_ + size > kBufferSize) {
            flush();
        }
        return buffer_.get() + buffered_;
    }
    void commit(size_t size) override {
        buffered_ += size;
        partBytes_ += size;
        ++partPackets_;
        total_ += size;
    }

    // Flushes and closes; throws MuxError on a write error.
    void finish();
    // Removes every file this run created (after a failure, so that no partial result looks
    // finished); a file that stood at an output path before is left.
    void abandon();

    // Called with each finished file's index (for a later clip-info writer).
    std::function<void(const ClipIndex&)> onClip;
    const std::vector<std::string>& files() const { return files_; }
    uint64_t bytesWritten() const { return total_; }
    bool cutOutsideEntryPoint() const { return forcedCut_; }

    // "film.ts" with part 2 gives "film.split.2.ts".
    static std::string PartName(const std::string& path, int part);

  private:
    void openPart();
    // Hands the buffer to the background writer and goes on in the other one.
    void flush();
    // flush() and wait until the file holds every byte given so far.
    void settle();
    void cut();
    // Pads a finished file to whole aligned units; returns the packets added.
    uint64_t padToAlignedUnit(int fd, uint64_t bytes, const std::string& name);
    // Reserves the file's blocks a step ahead of what has been handed to the writer.
    void preallocate();
    // Gives back the blocks reserved past the end of a finished file (`reserved`: some were),
    // then closes it; throws MuxError naming `name` when either fails.
    static void ClosePart(int fd, const std::string& name, bool reserved);

    Namer namer_;
    uint64_t splitBytes_;
    bool alignedUnits_ = false;
    int fd_ = -1;
    int part_ = 0;
    std::vector<std::string> files_;
    std::vector<std::string> created_;  // the files of files_ that this run created
    // Few large writes, each still small enough to be in the processor's cache when the kernel
    // copies it into the page cache: a 4.4 MiB buffer doubled the system time of a mux. A
    // multiple of both packet sizes.
    static constexpr size_t kBufferSize = size_t(188 * 192) << 5;  // 1.1 MiB
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint8_t[]> spare_;  // the buffer being written meanwhile
    size_t buffered_ = 0;
    uint64_t partBytes_ = 0;  // bytes of the current part, buffered ones included
    uint64_t partPackets_ = 0;
    // Blocks of the current part reserved so far (fallocate, size kept): writing into blocks
    // that are there already spares the file system half of its work per page, which is most
    // of what a mux spends besides copying. Every file is cut back to its size when closed.
    uint64_t reserved_ = 0;
    bool reserve_ = true;     // false once the file system has refused
    uint64_t cutOffset_ = 0;  // start of the last entry point in this part (0: none)
    // The part holds a picture already: only an entry point after one is a place to cut, so
    // that no part is left with nothing but the tables in front of its first picture.
    bool pictureInPart_ = false;
    uint64_t cutPacket_ = 0;
    uint64_t total_ = 0;
    bool forcedCut_ = false;
    ClipIndex clip_;
    // Pictures since the last entry point: they move with it when a split cuts there.
    PresentationSpan pending_;
    // Last, so that it goes first: nothing is written from a buffer that is gone.
    BackgroundWriter writer_;
};

}  // namespace tsmuxer
