#pragma once

// Compressed audio read through libavformat, cut into single frames so that each PES packet
// carries exactly one (the Blu-ray/AVCHD players' rule), with times continued sample by sample.

#include <cstdint>
#include <deque>
#include <span>

#include "input/reader_lavf.h"
#include "mux_track.h"

namespace tsmuxer {

// What a frame header says: its length in bytes (0: no frame starts here), its samples and rate.
struct AudioFrameInfo {
    size_t size = 0;
    int samples = 0;
    int sampleRate = 0;
};
using AudioFrameParser = AudioFrameInfo (*)(std::span<const uint8_t> data);

// ATSC A/52 (AC-3, and E-AC-3 of its Annex E) sync frame header.
AudioFrameInfo ParseAc3Frame(std::span<const uint8_t> data);
// ETSI TS 102 114 (DTS) core frame header; extension substreams stay with their core frame.
AudioFrameInfo ParseDtsFrame(std::span<const uint8_t> data);

class AudioTrack : public MuxTrack {
  public:
    AudioTrack(LavfSource& source, AVStream* stream, AudioFrameParser parser, StreamLabel label);
    bool next(EsFrame& frame) override;
    StreamLabel label() const override { return label_; }
    int64_t frameDuration() const override { return frameDuration_; }

  private:
    void split(const AVPacket& packet);

    LavfSource& source_;
    AVStream* stream_;
    AudioFrameParser parser_;
    StreamLabel label_;
    int64_t frameDuration_ = 2880;
    std::deque<EsFrame> frames_;
    std::vector<uint8_t> carry_;  // bytes of a frame that continues in the next packet
    int64_t baseTime_ = kNoTime;
    int64_t samples_ = 0;
    int sampleRate_ = 48000;
};

}  // namespace tsmuxer
