#pragma once

// Reading a source file through libavformat: Matroska, MPEG transport streams (.ts, .m2ts),
// MPEG program streams and raw elementary streams. Several tracks of one file share one demuxer;
// packets of a track that is not asked for yet wait in that track's queue.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tsmuxer {

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

class LavfSource {
  public:
    // Opens and probes the file; throws MuxError when it cannot be read. `rawFrameRate` is the
    // rate given to a raw video stream that has no timing of its own ("" for the default).
    explicit LavfSource(const std::string& path, const std::string& rawFrameRate = {});
    ~LavfSource();
    LavfSource(const LavfSource&) = delete;
    LavfSource& operator=(const LavfSource&) = delete;

    const std::string& path() const { return path_; }
    AVFormatContext* context() const { return ctx_; }
    // The number the listing shows and "track=" takes: the Matroska track number, the PID of a
    // transport stream, the stream id of a program stream (0xE0 = 224 for the first video), 1 for
    // a raw stream.
    int trackIdOf(const AVStream* stream) const;
    // The stream with that track id, or null.
    AVStream* findTrack(int trackId) const;
    bool isTransportStream() const;
    bool isRawStream() const;

    // Marks a stream as wanted; the others are discarded while reading.
    void want(int streamIndex);
    // The next packet of a wanted stream, or null at the end of the file. Throws MuxError on a read
    // error.
    PacketPtr next(int streamIndex);

    int64_t bytesRead() const;
    int64_t fileSize() const { return fileSize_; }

  private:
    bool readOne();

    std::string path_;
    AVFormatContext* ctx_ = nullptr;
    std::map<int, std::deque<PacketPtr>> queues_;
    bool eof_ = false;
    int64_t fileSize_ = 0;
    std::vector<int> mkvNumbers_;  // Matroska track number of each stream
};

std::string AvErrorText(int code);

}  // namespace tsmuxer
