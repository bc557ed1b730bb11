/*
 * Cuts the packets of an AC-3, E-AC-3 or DTS stream into single frames and times them on the 90
 * kHz clock. AudioTrack::next() hands out queued frames and, when the queue is empty, pulls
 * another packet and gives it to split(), which runs the parser chosen at construction over the
 * bytes. The bytes of an unfinished frame wait in carry_ and go in front of the next packet. Times
 * are a base time plus a running sample count, so packets have to be split in stream order.
 */
#include "es/es_audio.h"

#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tsmuxer {

namespace {

bool IsDtsCoreSync(std::span<const uint8_t> data, size_t pos) {
    return pos + 4 <= data.size() && data[pos] == 0x7F && data[pos + 1] == 0xFE &&
           data[pos + 2] == 0x80 && data[pos + 3] == 0x01;
}

// The extension substream of DTS-HD (ETSI TS 102 114, 7.4.1: SYNCEXTSSH).
bool IsDtsSubstreamSync(std::span<const uint8_t> data, size_t pos) {
    return pos + 4 <= data.size() && data[pos] == 0x64 && data[pos + 1] == 0x58 &&
           data[pos + 2] == 0x20 && data[pos + 3] == 0x25;
}

}  // namespace

AudioFrameInfo ParseAc3Frame(std::span<const uint8_t> data) {
    AudioFrameInfo info;
    if (data.size() < 7 || data[0] != 0x0B || data[1] != 0x77) {
        return info;
    }
    // bsid sits in the top five bits of byte 5 in both syntaxes, so it can be read before the
    // layout of the other fields is known. Above 16 the size stays 0, which means no frame.
    const int bsid = data[5] >> 3;
    static const int kRates[3] = {48000, 44100, 32000};
    if (bsid <= 10) {
        // A/52, 5.4.1.3-4: fscod (2 bits) and frmsizecod (6 bits); Table 5.18 gives the size in
        // 16-bit words.
        const int fscod = data[4] >> 6;
        const int frmsizecod = data[4] & 0x3F;
        // The limit 37 keeps the table index in range: 37 / 2 = 18 is the last of the 19 bit
        // rates. Each rate has two codes, an even and an odd one.
        if (fscod == 3 || frmsizecod > 37) {
            return info;
        }
        static const int kBitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
        const int rate = kBitRates[frmsizecod / 2];
        int words = 0;
        if (fscod == 0) {
            // 1536 samples last 32 ms at 48 kHz, so 448 kbit/s gives 896 words, or 1792 bytes.
            words = rate * 2;
        } else if (fscod == 2) {
            words = rate * 3;
        } else {
            // At 44.1 kHz the size is not a whole number of words: 448 kbit/s gives 975.2, cut to
            // 975 for the even code and 976 for the odd one.
            words = int(int64_t(rate) * 1000 * 1536 / 44100 / 16) + ((frmsizecod & 1) ? 1 : 0);
        }
        info.size = size_t(words) * 2;
        info.samples = 1536;
        info.sampleRate = kRates[fscod];
    } else if (bsid <= 16) {
        // A/52 Annex E, E.1.2.2: strmtyp 2, substreamid 3, frmsiz 11, fscod 2, numblkscod 2.
        const int frmsiz = ((data[2] & 0x07) << 8) | data[3];
        const int fscod = data[4] >> 6;
        const int numblkscod = (data[4] >> 4) & 3;
        static const int kBlocks[4] = {1, 2, 3, 6};
        info.size = size_t(frmsiz + 1) * 2;
        // A block holds 256 samples, so numblkscod 3 means 6 blocks and 1536 samples. With fscod 3
        // those two bits select a halved rate instead, and the block count is fixed at six.
        info.samples = 256 * (fscod == 3 ? 6 : kBlocks[numblkscod]);
        info.sampleRate = fscod == 3 ? kRates[(data[4] >> 4) & 3] / 2 : kRates[fscod];
    }
    return info;
}

AudioFrameInfo ParseDtsFrame(std::span<const uint8_t> data) {
    AudioFrameInfo info;
    if (data.size() < 10 || !IsDtsCoreSync(data, 0)) {
        return info;
    }
    // ETSI TS 102 114, 5.3.1: FTYPE 1, SHORT 5, CPF 1, NBLKS 7, FSIZE 14, AMODE 6, SFREQ 4.
    const uint64_t bits = uint64_t(data[4]) << 40 | uint64_t(data[5]) << 32 |
                          uint64_t(data[6]) << 24 | uint64_t(data[7]) << 16 |
                          uint64_t(data[8]) << 8 | data[9];
    const int nblks = int((bits >> 34) & 0x7F);
    const int fsize = int((bits >> 20) & 0x3FFF);
    const int sfreq = int((bits >> 10) & 0x0F);
    static const int kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                   44100, 0,    0,     12000, 24000, 48000, 0,     0};
    // A zero table entry marks a rate code that is not accepted. Refusing it here also keeps
    // split() from dividing by a zero sample rate.
    if (fsize < 95 || kRates[sfreq] == 0) {
        return info;
    }
    // FSIZE holds the length less one, and NBLKS the number of 32-sample blocks less one: NBLKS 15
    // gives 512 samples.
    info.size = size_t(fsize) + 1;
    info.samples = (nblks + 1) * 32;
    info.sampleRate = kRates[sfreq];
    return info;
}

AudioTrack::AudioTrack(LavfSource& source, AVStream* stream, AudioFrameParser parser,
                       StreamLabel label)
    : source_(source), stream_(stream), parser_(parser), label_(label) {
    source_.want(stream->index);
    if (stream->codecpar->sample_rate > 0 && stream->codecpar->frame_size > 0) {
        frameDuration_ =
            av_rescale(stream->codecpar->frame_size, 90000, stream->codecpar->sample_rate);
    }
}

void AudioTrack::split(const AVPacket& packet) {
    std::vector<uint8_t> data = std::move(carry_);
    carry_.clear();
    // A frame that starts before this offset began in an earlier packet, so this packet's time is
    // not applied to it.
    const size_t carried = data.size();
    data.insert(data.end(), packet.data, packet.data + packet.size);
    const std::span<const uint8_t> bytes(data);
    const int64_t packetTime = packet.pts == AV_NOPTS_VALUE
                                   ? kNoTime
                                   : av_rescale_q(packet.pts, stream_->time_base, {1, 90000});
    size_t pos = 0;
    while (pos < bytes.size()) {
        const AudioFrameInfo info = parser_(bytes.subspan(pos));
        if (info.size == 0) {
            ++pos;  // not a frame header: skip to the next sync word
            continue;
        }
        if (pos + info.size > bytes.size()) {
            carry_.assign(bytes.begin() + long(pos), bytes.end());
            break;
        }
        size_t end = pos + info.size;
        size_t kept = end;
        if (parser_ == &ParseDtsFrame) {
            // The core size does not cover what follows the core, so the search runs on to the
            // next core sync or the end of the data. `end` is where parsing resumes, while `kept`
            // is where the emitted bytes stop; trailing bytes that do not open an extension stay
            // in the frame.
            while (end < bytes.size() && !IsDtsCoreSync(bytes, end)) {
                ++end;
            }
            // DTS-HD (Master Audio, High Resolution) follows each core frame with its extension
            // substream. The stream goes out as DTS, which players read from the core alone: the
            // extension is left out.
            if (!IsDtsSubstreamSync(bytes, kept)) {
                kept = end;
            }
        }
        sampleRate_ = info.sampleRate;
        frameDuration_ = av_rescale(info.samples, 90000, info.sampleRate);
        const int64_t expected =
            baseTime_ == kNoTime ? kNoTime : baseTime_ + av_rescale(samples_, 90000, sampleRate_);
        // The source's time wins only where it departs from the sample count by more than half a
        // frame: a real gap, not rounding of the container's clock.
        const bool timed = pos >= carried && packetTime != kNoTime;
        if (expected == kNoTime ||
            (timed && std::llabs(packetTime - expected) > frameDuration_ / 2)) {
            // The very first frame takes its packet's time, or 0 when it has none. The sample
            // count restarts with the base, since the two are always added together.
            baseTime_ = timed ? packetTime : (expected == kNoTime ? 0 : expected);
            samples_ = 0;
        }
        EsFrame frame;
        frame.data.assign(bytes.begin() + long(pos), bytes.begin() + long(kept));
        frame.pts = frame.dts = baseTime_ + av_rescale(samples_, 90000, sampleRate_);
        frame.randomAccess = true;
        samples_ += info.samples;
        frames_.push_back(std::move(frame));
        pos = end;
    }
}

bool AudioTrack::next(EsFrame& frame) {
    // One packet may complete no frame at all, hence the loop. An incomplete frame still in carry_
    // when the source ends is not emitted.
    while (frames_.empty()) {
        PacketPtr packet = source_.next(stream_->index);
        if (!packet) {
            return false;
        }
        split(*packet);
    }
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

}  // namespace tsmuxer
