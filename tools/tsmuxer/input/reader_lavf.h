#pragma once

// Reading a source file through libavformat: Matroska, MPEG transport streams (.ts, .m2ts),
// MPEG program streams and raw elementary streams. Several tracks of one file share one demuxer;
// packets of a track that is not asked for yet wait in that track's queue.
//
// Demuxing runs on a thread of its own from the first next() on, a bounded distance ahead of the
// caller, so that reading and parsing the file overlaps with packetizing and writing the output.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tsmuxer {

class MkvBlockReader;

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

    // Marks a stream as wanted; the others are discarded while reading. Only before the first
    // next(): from then on the context belongs to the reading thread.
    void want(int streamIndex);
    // The next packet of a wanted stream, or null at the end of the file. Throws MuxError on a read
    // error.
    PacketPtr next(int streamIndex);

    // Whether Matroska blocks are read by the mux path's own reader (true, the default) where it
    // reads the file and its wanted tracks, or always by libavformat. Only before the first next().
    void preferOwnReader(bool prefer) { preferOwnReader_ = prefer; }
    // True once next() has begun reading with the own reader.
    bool ownReaderUsed() const { return ownReader_ != nullptr; }

    // Bytes of the file demuxed so far (safe to ask while the reading thread runs).
    int64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    int64_t fileSize() const { return fileSize_; }

    // How far the reading thread may run ahead: packets read but not yet taken by next().
    static constexpr size_t kAheadBytes = 4 << 20;
    static constexpr size_t kAheadPackets = 256;

  private:
    void readLoop(std::vector<bool> wanted);
    // The own reader for the wanted streams, or null where libavformat must read the file.
    std::unique_ptr<MkvBlockReader> openOwnReader() const;
    // The next wanted packet of the thread's reader: true with a packet, false at the end of the
    // file; `error` set on a read error.
    bool readPacket(const std::vector<bool>& wanted, PacketPtr& packet, std::string& error);
    // Moves what the reading thread has queued into the per-stream queues; false at the end.
    bool takeRead();

    std::string path_;
    AVFormatContext* ctx_ = nullptr;
    std::map<int, std::deque<PacketPtr>> queues_;
    int64_t fileSize_ = 0;
    std::vector<int> mkvNumbers_;  // Matroska track number of each stream
    std::atomic<int64_t> bytesRead_{0};
    bool preferOwnReader_ = true;
    std::unique_ptr<MkvBlockReader> ownReader_;

    // Shared with the reading thread.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable readable_, writable_;
    std::deque<PacketPtr> ahead_;
    size_t aheadBytes_ = 0;
    bool started_ = false;
    bool done_ = false;  // the thread has read its last packet (end of file or error)
    bool stop_ = false;  // the owner is going away
    std::string error_;
};

std::string AvErrorText(int code);

}  // namespace tsmuxer
