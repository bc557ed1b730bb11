#pragma once

// The mux path's own reader of Matroska blocks (RFC 9559): clusters, SimpleBlock and BlockGroup,
// the three kinds of lacing and header-stripped tracks, read straight from the file in large
// pieces that the packets of big frames point into, without libavformat's demuxer and parser.
//
// It gives each packet what libavformat gives the mux path for the same block: the same bytes,
// the same time stamps (laced frames included) and the same key-frame flag (for H.264 an IDR
// picture or a recovery point before the first slice, whatever the block says; every AC3 and DTS
// frame). A file or track it does not read this way
// (another codec, compression other than header stripping, encryption, a codec delay, a track
// time scale) is refused by open(), and the caller reads that file through libavformat.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/reader_lavf.h"

namespace tsmuxer {

// A track the caller wants, as libavformat names it.
struct MkvWantedTrack {
    uint64_t number = 0;    // Matroska TrackNumber
    int streamIndex = 0;    // the AVStream index its packets carry
    bool h264 = false;      // key flags from the NAL units
    int nalLengthSize = 0;  // of the avcC record; 0 for start codes
};

class MkvBlockReader {
  public:
    // Reads the file's headers; null when the file or one of the tracks is not for this reader.
    static std::unique_ptr<MkvBlockReader> open(const std::string& path,
                                                const std::vector<MkvWantedTrack>& tracks);
    ~MkvBlockReader();
    MkvBlockReader(const MkvBlockReader&) = delete;
    MkvBlockReader& operator=(const MkvBlockReader&) = delete;

    // The next packet of a wanted track; null at the end of the file. Throws MuxError where the
    // file's structure is damaged or cannot be read.
    PacketPtr next();
    // Bytes of the file consumed so far.
    int64_t position() const;

    // The size of the pieces the file is read in.
    static constexpr size_t kChunkBytes = 2 << 20;
    // Frames smaller than this are copied out of the piece, so that a small audio frame waiting in
    // a queue does not hold a whole piece.
    static constexpr size_t kCopyBelow = 64 << 10;

    struct Track;
    struct Input;

  private:
    MkvBlockReader() = default;
    bool readBlock(uint64_t size, uint64_t duration);
    bool parseCluster();
    bool step();
    bool resync(uint64_t from);

    std::unique_ptr<Input> in_;
    std::vector<Track> tracks_;
    uint64_t timecodeScale_ = 1000000;
    uint64_t segmentEnd_ = UINT64_MAX;
    // Within the cluster being read.
    bool inCluster_ = false;
    uint64_t clusterEnd_ = UINT64_MAX;
    uint64_t clusterTime_ = UINT64_MAX;
    std::vector<PacketPtr> ready_;
    size_t readyAt_ = 0;
};

// True when an H.264 access unit starts a picture a decoder can begin at: an IDR picture, or a
// recovery point SEI before its first slice. `nalLengthSize` 0 reads start codes.
bool H264AccessUnitIsKey(const uint8_t* data, size_t size, int nalLengthSize);

}  // namespace tsmuxer
