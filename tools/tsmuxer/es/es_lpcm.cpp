#include "es/es_lpcm.h"

#include "mux_error.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tsmuxer {

LpcmTrack::LpcmTrack(const std::string& path) : reader_(path) {
    // channel_assignment of the Blu-ray LPCM header: 1 mono, 3 stereo, 4 L R C, 7 L R Ls Rs,
    // 8 L R C Ls Rs, 9 L R C Ls Rs LFE. sampling_frequency: 1 48 kHz, 4 96 kHz, 5 192 kHz.
    // The WAV file holds its channels in WAV order (L R C LFE Ls Rs); the stream puts the LFE
    // last, so for 5.1 the fourth WAV channel moves to the end.
    switch (reader_.channels()) {
        case 1:
            assignment_ = 1;
            break;
        case 2:
            assignment_ = 3;
            break;
        case 3:
            assignment_ = 4;
            break;
        case 4:
            assignment_ = 7;
            break;
        case 5:
            assignment_ = 8;
            break;
        case 6:
            assignment_ = 9;
            order_ = {0, 1, 2, 4, 5, 3};
            break;
        default:
            throw MuxError("\"" + path + "\": LPCM with " + std::to_string(reader_.channels()) +
                           " channels is not supported (1 to 6 are)");
    }
    if (order_.empty()) {
        for (int c = 0; c < reader_.channels(); ++c) {
            order_.push_back(c);
        }
    }
    switch (reader_.sampleRate()) {
        case 48000:
            rateCode_ = 1;
            break;
        case 96000:
            rateCode_ = 4;
            break;
        case 192000:
            rateCode_ = 5;
            break;
        default:
            throw MuxError("\"" + path + "\": LPCM at " + std::to_string(reader_.sampleRate()) +
                           " Hz is not allowed (48, 96 or 192 kHz)");
    }
}

bool LpcmTrack::next(EsFrame& frame) {
    const size_t perFrame = size_t(reader_.sampleRate()) / 200;  // 5 ms
    const size_t got = reader_.read(buffer_, perFrame);
    if (got == 0) {
        return false;
    }
    const int channels = reader_.channels();
    const int coded = (channels + 1) & ~1;
    const size_t payload = got * size_t(coded) * 2;
    frame.data.assign(4 + payload, 0);
    frame.data[0] = uint8_t(payload >> 8);
    frame.data[1] = uint8_t(payload);
    frame.data[2] = uint8_t(assignment_ << 4 | rateCode_);
    frame.data[3] = uint8_t(1 << 6);  // 16 bits per sample
    uint8_t* out = frame.data.data() + 4;
    const uint8_t* in = buffer_.data();
    // 16-bit big-endian samples; an odd channel count is padded with a silent channel.
    for (size_t s = 0; s < got; ++s) {
        for (int c = 0; c < coded; ++c) {
            if (c < channels) {
                const uint8_t* sample = in + 2 * order_[size_t(c)];
                out[0] = sample[1];
                out[1] = sample[0];
            }
            out += 2;
        }
        in += 2 * channels;
    }
    frame.pts = frame.dts = av_rescale(samples_, 90000, reader_.sampleRate());
    frame.randomAccess = true;
    samples_ += int64_t(got);
    return true;
}

}  // namespace tsmuxer
