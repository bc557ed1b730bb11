/*
 * Reads compressed packets from a media file and hands them out by stream. A background thread
 * reads ahead into a bounded buffer, and the caller's side swaps that buffer out whole and sorts
 * it into one queue per wanted stream. The mutex guards only this handover; the per-stream queues
 * belong to the caller's side. Streams must be asked for before the first packet is taken, since
 * that call picks the reading method and starts the thread.
 */
#include "input/reader_lavf.h"

#include <algorithm>
#include <cstring>

#include "input/mkv_block_reader.h"
#include "input/reader_mkv_tracks.h"
#include "mux_error.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tsmuxer {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

LavfSource::LavfSource(const std::string& path, const std::string& rawFrameRate) : path_(path) {
    av_log_set_level(AV_LOG_FATAL);
    AVDictionary* options = nullptr;
    if (!rawFrameRate.empty()) {
        av_dict_set(&options, "framerate", rawFrameRate.c_str(), 0);
    }
    // On failure avformat_open_input frees the context itself and leaves the pointer null, so only
    // the later failures need a close.
    const int opened = avformat_open_input(&ctx_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        throw MuxError("cannot open \"" + path + "\": " + AvErrorText(opened));
    }
    if (const int info = avformat_find_stream_info(ctx_, nullptr); info < 0) {
        // A constructor that throws never gets its destructor run, so the context has to be closed
        // here first.
        avformat_close_input(&ctx_);
        throw MuxError("cannot read \"" + path + "\": " + AvErrorText(info));
    }
    if (ctx_->nb_streams == 0) {
        avformat_close_input(&ctx_);
        throw MuxError("no streams found in \"" + path + "\"");
    }
    fileSize_ = ctx_->pb ? avio_size(ctx_->pb) : 0;
    if (std::strcmp(ctx_->iformat->name, "matroska,webm") == 0) {
        // libavformat makes a stream of every video, audio and subtitle track, in file order.
        unsigned next = 0;
        for (const auto& entry : ReadMkvTracks(path)) {
            if ((entry.type == 1 || entry.type == 2 || entry.type == 0x11) &&
                next < ctx_->nb_streams) {
                mkvNumbers_.push_back(int(entry.number));
                ++next;
            }
        }
        if (next != ctx_->nb_streams) {
            // With fewer matching tracks than streams the pairing by order cannot be relied on. An
            // empty list makes trackIdOf fall back to index + 1 and keeps openOwnReader from being
            // used.
            mkvNumbers_.clear();
        }
    }
    // Everything starts out discarded; want() turns single streams back on.
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        ctx_->streams[i]->discard = AVDISCARD_ALL;
    }
}

LavfSource::~LavfSource() {
    if (reader_.joinable()) {
        {
            // Setting the flag under the mutex keeps the reader from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        writable_.notify_one();
        // The thread uses both ctx_ and ownReader_, so it must have ended before either is
        // released.
        reader_.join();
    }
    ahead_.clear();
    queues_.clear();
    ownReader_.reset();
    avformat_close_input(&ctx_);
}

bool LavfSource::isTransportStream() const {
    return std::strcmp(ctx_->iformat->name, "mpegts") == 0;
}

bool LavfSource::isRawStream() const {
    const char* name = ctx_->iformat->name;
    return std::strcmp(name, "h264") == 0 || std::strcmp(name, "ac3") == 0 ||
           std::strcmp(name, "dts") == 0 || std::strcmp(name, "mpegvideo") == 0 ||
           std::strcmp(name, "eac3") == 0 || std::strcmp(name, "aac") == 0 ||
           std::strcmp(name, "mp3") == 0;
}

int LavfSource::trackIdOf(const AVStream* stream) const {
    const char* name = ctx_->iformat->name;
    if (std::strcmp(name, "matroska,webm") == 0) {
        return size_t(stream->index) < mkvNumbers_.size() ? mkvNumbers_[size_t(stream->index)]
                                                          : stream->index + 1;
    }
    if (isTransportStream()) {
        return stream->id;
    }
    // For example, id 0x1C0 becomes 0xC0, while 0x80 is below 0x100 and stays as it is.
    if (std::strcmp(name, "mpeg") == 0) {
        // libavformat numbers PES streams 0x1C0-0x1EF by their start code and private stream 1
        // substreams by their substream id (0x80 AC-3, 0x88 DTS, 0xA0 LPCM).
        return stream->id >= 0x100 ? stream->id & 0xFF : stream->id;
    }
    return stream->index + 1;
}

AVStream* LavfSource::findTrack(int trackId) const {
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        if (trackIdOf(ctx_->streams[i]) == trackId) {
            return ctx_->streams[i];
        }
    }
    return nullptr;
}

void LavfSource::want(int streamIndex) {
    if (started_) {
        throw MuxError("internal: a stream of \"" + path_ + "\" was asked for after reading began");
    }
    ctx_->streams[streamIndex]->discard = AVDISCARD_DEFAULT;
    // Indexing creates an empty queue. The keys of queues_ are the set of wanted streams that
    // openOwnReader and takeRead go through.
    queues_[streamIndex];
}

// The choice is made for the whole file: one wanted track of another codec, or a refusal by
// MkvBlockReader::open, gives null and libavformat reads everything.
std::unique_ptr<MkvBlockReader> LavfSource::openOwnReader() const {
    if (!preferOwnReader_ || std::strcmp(ctx_->iformat->name, "matroska,webm") != 0 ||
        mkvNumbers_.size() != ctx_->nb_streams) {
        return nullptr;
    }
    std::vector<MkvWantedTrack> tracks;
    for (const auto& [index, queue] : queues_) {
        const AVStream* stream = ctx_->streams[index];
        MkvWantedTrack track;
        track.number = uint64_t(mkvNumbers_[size_t(index)]);
        track.streamIndex = index;
        switch (stream->codecpar->codec_id) {
            case AV_CODEC_ID_H264: {
                track.h264 = true;
                const uint8_t* extra = stream->codecpar->extradata;
                const int extraSize = stream->codecpar->extradata_size;
                // An avcC record gives the length of the NAL unit sizes; otherwise start codes.
                if (extra && extraSize >= 7 && extra[0] == 1) {
                    // The low two bits hold the length minus one: 0xFF & 3 is 3, giving 4-byte
                    // sizes.
                    track.nalLengthSize = (extra[4] & 3) + 1;
                } else if (extra && extraSize > 0 && extra[0] == 1) {
                    return nullptr;
                }
                break;
            }
            case AV_CODEC_ID_AC3:
            case AV_CODEC_ID_DTS:
                break;
            default:
                return nullptr;
        }
        tracks.push_back(track);
    }
    return tracks.empty() ? nullptr : MkvBlockReader::open(path_, tracks);
}

// Runs on the reader thread. False with an empty error means the end of the file; false with a
// text means failure. The MuxError is turned into text because an exception leaving the thread
// function would end the program.
bool LavfSource::readPacket(const std::vector<bool>& wanted, PacketPtr& packet,
                            std::string& error) {
    if (ownReader_) {
        try {
            packet = ownReader_->next();
        } catch (const MuxError& e) {
            error = "read error in \"" + path_ + "\": " + e.what();
            return false;
        }
        bytesRead_.store(ownReader_->position(), std::memory_order_relaxed);
        return packet != nullptr;
    }
    for (;;) {
        packet.reset(av_packet_alloc());
        if (!packet) {
            error = "out of memory";
            return false;
        }
        const int got = av_read_frame(ctx_, packet.get());
        if (got == AVERROR_EOF) {
            return false;
        }
        if (got < 0) {
            error = "read error in \"" + path_ + "\": " + AvErrorText(got);
            return false;
        }
        if (ctx_->pb) {
            bytesRead_.store(avio_tell(ctx_->pb), std::memory_order_relaxed);
        }
        // The discard flags are only a request to the demuxer, and a stream may appear after
        // `wanted` was sized, so both the index and the choice are checked.
        if (size_t(packet->stream_index) < wanted.size() && wanted[size_t(packet->stream_index)]) {
            return true;
        }
    }
}

void LavfSource::readLoop(std::vector<bool> wanted) {
    std::string error;
    for (;;) {
        PacketPtr packet;
        if (!readPacket(wanted, packet, error)) {
            break;
        }
        const size_t size = size_t(std::max(packet->size, 0));
        std::unique_lock lock(mutex_);
        // Always room for one packet, however large, so that a huge frame cannot stall the read.
        writable_.wait(lock, [&] {
            return stop_ || ahead_.empty() ||
                   (aheadBytes_ + size <= kAheadBytes && ahead_.size() < kAheadPackets);
        });
        if (stop_) {
            return;
        }
        const bool wasEmpty = ahead_.empty();
        aheadBytes_ += size;
        ahead_.push_back(std::move(packet));
        lock.unlock();
        // The consumer sleeps only while ahead_ is empty, so only the first packet put into an
        // empty buffer needs a wake-up.
        if (wasEmpty) {
            readable_.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        error_ = std::move(error);
    }
    readable_.notify_one();
}

bool LavfSource::takeRead() {
    if (!started_) {
        started_ = true;
        std::vector<bool> wanted(ctx_->nb_streams, false);
        for (const auto& [index, queue] : queues_) {
            wanted[size_t(index)] = true;
        }
        // Must be set before the thread starts, because readPacket tests ownReader_ there without
        // a lock.
        ownReader_ = openOwnReader();
        if (ownReader_) {
            // The packets libavformat read ahead while probing the streams are not needed.
            avformat_flush(ctx_);
        }
        reader_ = std::thread([this, wanted = std::move(wanted)] { readLoop(wanted); });
    }
    std::deque<PacketPtr> taken;
    {
        std::unique_lock lock(mutex_);
        readable_.wait(lock, [&] { return !ahead_.empty() || done_; });
        // Packets read before a failure are delivered first; the error is thrown only once the
        // buffer is empty, and again on each later call that finds it so.
        if (ahead_.empty()) {
            if (!error_.empty()) {
                throw MuxError(error_);
            }
            return false;
        }
        // Swapping takes the whole batch in one short lock. The byte count restarts at zero, so
        // packets waiting in queues_ no longer count towards the read-ahead limit.
        taken.swap(ahead_);
        aheadBytes_ = 0;
    }
    writable_.notify_one();
    for (auto& packet : taken) {
        queues_[packet->stream_index].push_back(std::move(packet));
    }
    return true;
}

PacketPtr LavfSource::next(int streamIndex) {
    auto& queue = queues_[streamIndex];
    // A batch may hold nothing for this stream. Asking for stream 1 while only packets of stream 0
    // arrive keeps taking batches, and those packets wait in their own queue until they are asked
    // for.
    while (queue.empty() && takeRead()) {
    }
    if (queue.empty()) {
        return nullptr;
    }
    PacketPtr packet = std::move(queue.front());
    queue.pop_front();
    return packet;
}

}  // namespace tsmuxer
