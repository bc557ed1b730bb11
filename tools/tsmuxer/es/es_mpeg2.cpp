/*
 * Turns the packets of an MPEG-2 video stream into access units with a presentation time for each
 * picture, and puts the last known sequence header in front of key pictures that lack one.
 * Mpeg2Track::next() first tries to pop a finished frame from timeline_ and reads another packet
 * only when none is ready. Each unit's time comes from the packet, from temporal_reference or from
 * the previous picture, in that order of preference. Packets before the first key picture are
 * dropped.
 */
#include "es/es_mpeg2.h"

#include "es/h264/es_h264.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tsmuxer {

namespace {

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kGroupStartCode = 0xB8;

// Offset of the first start code 00 00 01 xx at or after `from` with xx in `codes`, or npos.
size_t FindStartCode(std::span<const uint8_t> data, size_t from,
                     std::initializer_list<uint8_t> codes) {
    // The bound leaves room for the code byte at i + 3, so a prefix cut off at the end of the data
    // is not matched.
    for (size_t i = from; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            for (const uint8_t code : codes) {
                if (data[i + 3] == code) {
                    return i;
                }
            }
        }
    }
    return std::span<const uint8_t>::extent;
}

// The sequence header with its extensions: from 00 00 01 B3 up to the GOP or picture header.
std::vector<uint8_t> SequenceHeaderIn(std::span<const uint8_t> data) {
    const size_t begin = FindStartCode(data, 0, {kSequenceHeaderCode});
    if (begin == std::span<const uint8_t>::extent) {
        return {};
    }
    // The search starts behind the sequence header's own start code. Extradata usually has no GOP
    // or picture header, in which case everything to its end is taken.
    size_t end = FindStartCode(data, begin + 4, {kGroupStartCode, kPictureStartCode});
    if (end == std::span<const uint8_t>::extent) {
        end = data.size();
    }
    return std::vector<uint8_t>(data.begin() + long(begin), data.begin() + long(end));
}

}  // namespace

// timeline_ is built from frameDuration_, so frameDuration_ has to stay declared before it in the
// class.
Mpeg2Track::Mpeg2Track(LavfSource& source, AVStream* stream, AVRational frameRate)
    : source_(source),
      stream_(stream),
      frameDuration_(FrameDuration(frameRate, stream)),
      timeline_(frameDuration_, 1) {
    source_.want(stream->index);
    sequenceHeader_ =
        SequenceHeaderIn({stream->codecpar->extradata, size_t(stream->codecpar->extradata_size)});
}

bool Mpeg2Track::next(EsFrame& frame) {
    for (;;) {
        if (timeline_.pop(frame)) {
            return true;
        }
        if (eof_) {
            return false;
        }
        PacketPtr packet = source_.next(stream_->index);
        if (!packet) {
            eof_ = true;
            // After finish() the loop goes back to pop(), so that frames still held are handed out
            // before next() returns false.
            timeline_.finish();
            continue;
        }
        const std::span<const uint8_t> data(packet->data, size_t(packet->size));
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        std::vector<uint8_t> header =
            SequenceHeaderIn(data.first(std::min<size_t>(data.size(), 4096)));
        const bool hasHeader = !header.empty();
        if (hasHeader) {
            // The header is stored before the key picture check below, so one found in a dropped
            // packet is still available for the first key picture.
            sequenceHeader_ = std::move(header);
        }
        if (!seenRandomAccess_ && !key) {
            continue;
        }
        seenRandomAccess_ = true;
        EsFrame unit;
        if (key && !hasHeader && !sequenceHeader_.empty()) {
            unit.data = sequenceHeader_;
        }
        unit.data.insert(unit.data.end(), data.begin(), data.end());
        unit.randomAccess = key;
        // A program stream need not time every picture. temporal_reference (ISO/IEC 13818-2,
        // 6.3.9) counts pictures in display order from the GOP header, which fills the gaps.
        // A new GOP is displayed after every picture of the one before.
        if (FindStartCode(data, 0, {kGroupStartCode}) != std::span<const uint8_t>::extent) {
            // This base is provisional and serves pictures without a time. With the latest time at
            // 90000 and 3600 ticks per frame it is 93600, so temporal_reference 2 gives 100800.
            gopBase_ = maxPts_ == kNoTime ? kNoTime : maxPts_ + frameDuration_;
        }
        int64_t temporalReference = -1;
        if (const size_t picture = FindStartCode(data, 0, {kPictureStartCode});
            picture != std::span<const uint8_t>::extent && picture + 5 < data.size()) {
            // The field has 10 bits, eight in the first byte and two at the top of the next: 0x01
            // 0x80 gives 4 + 2 = 6.
            temporalReference = int64_t(data[picture + 4]) << 2 | data[picture + 5] >> 6;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            unit.pts = av_rescale_q(packet->pts, stream_->time_base, {1, int(kClock)});
            if (temporalReference >= 0) {
                // A timed picture corrects the base for those after it: time 97200 with reference
                // 2 and 3600 ticks per frame puts reference 0 at 90000.
                gopBase_ = unit.pts - temporalReference * frameDuration_;
            }
        } else if (gopBase_ != kNoTime && temporalReference >= 0) {
            unit.pts = gopBase_ + temporalReference * frameDuration_;
        } else {
            unit.pts = lastPts_ == kNoTime ? 0 : lastPts_ + frameDuration_;
        }
        lastPts_ = unit.pts;
        // Pictures arrive in decoding order, so the latest display time is not necessarily that of
        // the last picture.
        maxPts_ = maxPts_ == kNoTime ? unit.pts : std::max(maxPts_, unit.pts);
        timeline_.push(std::move(unit));
    }
}

}  // namespace tsmuxer
