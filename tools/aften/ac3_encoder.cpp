/*
 * Feeds 16-bit PCM through libavcodec one AC3 frame at a time and hands the resulting packets to a
 * callback. The constructor sets up the codec context and one frame and one packet that are reused
 * throughout. encode() converts and submits a block, finish() ends the input, and both collect
 * finished packets through drain(), which is where the sink gets called. finish() has to come
 * last, because the codec takes no more frames after it.
 */
#include "ac3_encoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include "tool_error.h"

namespace korvane::tools {

namespace {

// Kept in ascending order: NearestAc3Rate relies on it to settle ties upwards.
constexpr int kAc3Rates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                             192, 224, 256, 320, 384, 448, 512, 576, 640};

std::string AvMessage(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The speaker layout of raw input in WAV order for each channel count. The surround pair of
// five and six channels is the side pair, as AC3 decoders report it; the encoder codes both
// pairs the same (A/52 acmod 3/2).
uint64_t LayoutMask(int channels) {
    switch (channels) {
        case 1:
            return AV_CH_LAYOUT_MONO;
        case 2:
            return AV_CH_LAYOUT_STEREO;
        case 3:
            return AV_CH_LAYOUT_SURROUND;
        case 4:
            return AV_CH_LAYOUT_QUAD;
        case 5:
            return AV_CH_LAYOUT_5POINT0;
        // Six channels, and also any count outside 1 to 5, so callers must check the range first.
        default:
            return AV_CH_LAYOUT_5POINT1;
    }
}

}  // namespace

int NearestAc3Rate(int kbps) {
    int best = kAc3Rates[0];
    for (const int rate : kAc3Rates) {
        // The <= lets a later, higher rate win a tie: for 36, both 32 and 40 are 4 away, and 40
        // replaces 32.
        if (std::abs(rate - kbps) <= std::abs(best - kbps)) {
            best = rate;
        }
    }
    return best;
}

double BandwidthHz(int code, int sampleRate) {
    // 73 is 37 + 3 * 12 from the A/52 formula. At 48000 Hz, code 30 gives 163 * 93.75 = 15281.25
    // Hz and code 60 gives 23718.75 Hz.
    return (73.0 + 3.0 * code) * sampleRate / 512.0;
}

Ac3Encoder::Ac3Encoder(const Ac3Settings& settings, PacketSink sink)
    : channels_(settings.channels), sink_(std::move(sink)) {
    try {
        open(settings);
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so whatever open() had
        // allocated is freed here.
        release();
        throw;
    }
}

void Ac3Encoder::open(const Ac3Settings& settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name("ac3");
    if (!codec) {
        throw ToolError("this libavcodec has no AC3 encoder");
    }
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // One check is enough for the three allocations, since release() copes with those that are
    // still null.
    if (!context_ || !frame_ || !packet_) {
        throw ToolError("out of memory");
    }
    context_->sample_rate = settings.sampleRate;
    // Planar float: each channel has its own plane, which is why encode() separates the
    // interleaved input.
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->bit_rate = int64_t(NearestAc3Rate(settings.kbps)) * 1000;
    av_channel_layout_from_mask(&context_->ch_layout, LayoutMask(settings.channels));
    // libavcodec turns a cut-off frequency back into a bandwidth code by rounding down, so
    // round the frequency up to land on the code itself.
    context_->cutoff = int(std::ceil(BandwidthHz(settings.maxBandwidthCode, settings.sampleRate)));
    const int opened = avcodec_open2(context_, codec, nullptr);
    if (opened < 0) {
        throw ToolError("cannot start the AC3 encoder: " + AvMessage(opened));
    }
    // The frame can be described only now, because avcodec_open2 is what sets frame_size.
    // av_frame_get_buffer needs format, sample count and layout to size the planes.
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = context_->sample_rate;
    frame_->nb_samples = context_->frame_size;
    av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
        throw ToolError("out of memory");
    }
}

void Ac3Encoder::release() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

Ac3Encoder::~Ac3Encoder() {
    release();
}

int Ac3Encoder::frameSamples() const {
    return context_->frame_size;
}

void Ac3Encoder::encode(const uint8_t* interleaved, int samples) {
    // The codec may still hold a reference to the buffers of the previous frame. This gives the
    // frame buffers of its own in that case, so the samples written below do not alter queued
    // audio.
    const int ready = av_frame_make_writable(frame_);
    if (ready < 0) {
        throw ToolError("AC3 encoder: " + AvMessage(ready));
    }
    const int stride = channels_ * 2;
    for (int ch = 0; ch < channels_; ++ch) {
        auto* plane = reinterpret_cast<float*>(frame_->extended_data[ch]);
        const uint8_t* in = interleaved + ch * 2;
        for (int i = 0; i < samples; ++i, in += stride) {
            // Joining the bytes by hand keeps the result independent of host byte order and
            // alignment. Bytes 00 80 make 0x8000, which is -32768 and scales to -1.0.
            const auto value = int16_t(uint16_t(in[0] | (in[1] << 8)));
            plane[i] = float(value) * (1.0f / 32768.0f);
        }
        // Clears what an earlier frame left behind a short block. samples must not exceed
        // nb_samples, or the unsigned size would wrap.
        std::memset(plane + samples, 0, sizeof(float) * size_t(frame_->nb_samples - samples));
    }
    frame_->pts = pts_;
    // Timestamps count samples per channel and advance by a whole frame, padding included.
    pts_ += frame_->nb_samples;
    const int sent = avcodec_send_frame(context_, frame_);
    if (sent < 0) {
        throw ToolError("AC3 encoder: " + AvMessage(sent));
    }
    drain();
}

void Ac3Encoder::finish() {
    // A null frame tells libavcodec that the input has ended, so it releases the packets it was
    // holding back.
    const int sent = avcodec_send_frame(context_, nullptr);
    if (sent < 0) {
        throw ToolError("AC3 encoder: " + AvMessage(sent));
    }
    drain();
}

void Ac3Encoder::drain() {
    for (;;) {
        const int got = avcodec_receive_packet(context_, packet_);
        // Both are normal ends: EAGAIN means the codec wants another frame first, EOF that it is
        // fully drained after finish().
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return;
        }
        if (got < 0) {
            throw ToolError("AC3 encoder: " + AvMessage(got));
        }
        ++frames_;
        // The data is valid only during this call, as the packet is unreferenced right after; a
        // sink that needs it longer must copy it.
        sink_(packet_->data, packet_->size);
        av_packet_unref(packet_);
    }
}

}  // namespace korvane::tools
