#pragma once

// The pictures video PES packets start with, for the EP map check of AVCHD clips: which PES
// packets start a picture playback can start at. Like PacketScan, a scan covers a run of
// packets, and scans of consecutive runs made apart append into the scan of the whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

// Finds the next start code prefix 00 00 01 at or after from; size when none.
size_t StartCode(const std::vector<uint8_t>& data, size_t from);

// The payload after the PES header (ISO/IEC 13818-1 2.4.3.6: start code, stream id, length,
// two flag bytes, header length) of a packet that starts a PES; empty when the header is not
// whole in it.
std::span<const uint8_t> PesPayload(const uint8_t* payload, size_t length);

class PictureScan {
  public:
    int videotype = 0;  // stream_type of the video

    void reset();
    // The payload of a packet of the video PID, number index of the file.
    void packet(const uint8_t* payload, size_t length, bool start, uint64_t index);
    // The packets of later, scanned apart, follow this scan's.
    void append(const PictureScan& later);
    // Packets that start a PES whose picture playback can start at (H.264 IDR or I picture,
    // MPEG-2 I picture).
    std::vector<uint64_t>& keys() { return keys_; }

  private:
    void feed(const uint8_t* payload, size_t length);

    std::vector<uint8_t> head_;  // the start of the current PES, its picture not yet known
    bool pending_ = false;
    uint64_t packet_ = 0;   // where the current PES starts
    bool started_ = false;  // a PES started in this scan
    // The payloads before the first PES start of this scan, which may finish the picture of a
    // PES the scan before left pending: the bytes and where each packet's end.
    std::vector<uint8_t> lead_;
    std::vector<size_t> leadends_;
    std::vector<uint64_t> keys_;
};

}  // namespace korvane
