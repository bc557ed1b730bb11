#pragma once

// An AC3 (ATSC A/52) encoder over libavcodec's "ac3" encoder, fed with interleaved 16-bit PCM.

#include <cstdint>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace korvane::tools {

struct Ac3Settings {
    int channels = 2;  // 1 to 6, in WAV order
    int sampleRate = 48000;
    int kbps = 448;  // one of the A/52 rates (see NearestAc3Rate)
    // A/52 chbwcod, 0 to 60. The reference aften picks a code up to this limit as it goes;
    // here the bandwidth is set to the limit. For 2 channels at 384 kbit/s and 5.1 at 448 or
    // 640 (the rates the converter asks for), libavcodec's own choice lies above code 30, so
    // "-wmax 30" caps it in both.
    int maxBandwidthCode = 60;
};

// A/52 allows 19 fixed rates from 32 to 640 kbit/s; returns the one closest to kbps (the higher
// one on a tie).
int NearestAc3Rate(int kbps);

// The highest audio frequency a bandwidth code keeps: A/52 5.4.3.24 puts the end of the coded
// spectrum at coefficient 37 + 3 * (chbwcod + 12), each coefficient 1/512 of the sample rate.
double BandwidthHz(int code, int sampleRate);

class Ac3Encoder {
  public:
    using PacketSink = std::function<void(const uint8_t* data, int size)>;

    // Throws ToolError when libavcodec refuses the settings.
    Ac3Encoder(const Ac3Settings& settings, PacketSink sink);
    ~Ac3Encoder();
    Ac3Encoder(const Ac3Encoder&) = delete;
    Ac3Encoder& operator=(const Ac3Encoder&) = delete;

    // Samples per channel in one AC3 frame (1536).
    int frameSamples() const;
    // Encodes one frame of interleaved little-endian 16-bit samples; a short last frame is
    // filled up with silence.
    void encode(const uint8_t* interleaved, int samples);
    // Drains the encoder's delay; call once after the last frame.
    void finish();

    int64_t frames() const { return frames_; }

  private:
    void open(const Ac3Settings& settings);
    void release();
    void drain();

    int channels_;
    PacketSink sink_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t pts_ = 0;
    int64_t frames_ = 0;
};

}  // namespace korvane::tools
