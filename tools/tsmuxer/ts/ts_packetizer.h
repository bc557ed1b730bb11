#pragma once

// The transport-stream packetizer (ISO/IEC 13818-1, 2.4.3): PES packets cut into 188-byte
// packets, with 4-byte TP_extra_headers (copy permission and a 30-bit arrival time stamp at
// 27 MHz) for 192-byte Blu-ray/AVCHD source packets. It owns the system time clock model:
// every packet gets an arrival time ahead of its data's decoding time, PCR and PSI are repeated
// on that clock.

#include <cstdint>
#include <span>
#include <vector>

#include "es/es_frame.h"
#include "mux_track.h"
#include "ts/packet_sink.h"
#include "ts/psi_tables.h"

namespace tsmuxer {

struct TsSettings {
    bool sourcePackets = false;    // 192-byte packets with arrival time stamps (.m2ts)
    bool pcrOnOwnPid = false;      // --no-pcr-on-video-pid
    bool extendedAudioId = false;  // --new-audio-pes: AC-3/DTS as stream_id 0xFD, extension 0x71
};

class TsPacketizer {
  public:
    TsPacketizer(const TsSettings& settings, PacketSink& sink);

    // Adds an elementary stream whose frames last `frameDuration` (90 kHz); returns its index
    // for writeFrame.
    int addStream(const StreamLabel& label, int64_t frameDuration = 0);
    // The PID a stream's packets carry.
    uint16_t pid(int stream) const { return streams_[size_t(stream)].pid; }
    // Writes one frame as one PES packet; times are final (90 kHz), frames come in order of
    // sendTime().
    void writeFrame(int stream, const EsFrame& frame);
    // When a frame with this decoding time should start to arrive (27 MHz): the order in which the
    // caller interleaves the streams.
    int64_t sendTime(int stream, int64_t dts) const;

    // PSI repetition and PCR spacing on the arrival clock (27 MHz).
    static constexpr int64_t kPsiInterval = 27000000 / 1000 * 80;  // 80 ms
    static constexpr int64_t kPcrInterval = 27000000 / 1000 * 40;  // 40 ms

  private:
    struct Stream {
        StreamLabel label;
        uint16_t pid;
        uint8_t continuity = 0;
        int64_t frameDuration = 0;
    };

    int64_t arrival(int64_t wanted, int64_t deadline);
    void emitDue(int64_t before);
    void writePsi();
    void writePcr(int64_t wanted);
    void writeSection(uint16_t pid, uint8_t& continuity, const std::vector<uint8_t>& section);
    // Starts the next packet in the sink's own storage; returns where its 188 bytes go.
    uint8_t* newPacket();
    // Hands the packet started last to the sink, with its arrival time.
    void emit(int64_t time);

    TsSettings settings_;
    PacketSink& sink_;
    std::vector<Stream> streams_;
    std::vector<uint8_t> pat_, pmt_, sit_;
    uint8_t patCc_ = 0, pmtCc_ = 0, sitCc_ = 0;
    bool started_ = false;
    int64_t clock_ = 0;  // arrival time of the last packet, 27 MHz
    int64_t lastPsi_ = 0;
    int64_t lastPcr_ = 0;
    size_t packetSize_;
    uint8_t* slot_ = nullptr;  // the packet being built, in the sink's storage
    std::vector<uint8_t> pes_;
    std::vector<std::span<const uint8_t>> parts_;
};

}  // namespace tsmuxer
