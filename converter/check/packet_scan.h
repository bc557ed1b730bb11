#pragma once

// What every transport packet is checked for on its own: continuity counters, PCR spacing,
// arrival time stamps, where the video's PES packets start. A scan covers a run of packets;
// scans of consecutive runs made apart (on several threads) append into the scan of the
// whole, which then says what one scan over all the packets would have said.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace korvane {

class PacketScan {
  public:
    struct Packet {
        int pid = 0;
        bool start = false;  // payload_unit_start_indicator
        size_t payload = 0;  // where the payload starts in the 188 bytes; 0 when none to read
    };

    PacketScan() { reset(); }

    // The PIDs the PAT and PMT named; -1 until they are read.
    int pmtpid = -1;
    int pcrpid = -1;
    int videopid = -1;

    // Forgets every packet seen, keeping the PIDs.
    void reset();
    // The 188-byte packet p (its sync byte checked by the caller), number index of the file.
    Packet packet(const uint8_t* p, uint64_t index);
    // The arrival time stamp of a 192-byte source packet, before its packet.
    void arrival(uint32_t ats);
    // The packets of later, scanned apart, follow this scan's.
    void append(const PacketScan& later);

    uint64_t pcrs() const { return pcrs_; }
    int64_t maxPcrGap() const { return maxgap_; }
    uint64_t longPcrGaps() const { return longgaps_; }
    const std::map<int, uint64_t>& ccErrors() const { return ccerrors_; }
    uint64_t atsBackwards() const { return atsbackwards_; }
    // Packets (counted from 0) of the video PID that start a PES, for the EP map check.
    std::vector<uint64_t>& videoStarts() { return videostarts_; }

  private:
    void pcr(int64_t value, bool discontinuity);

    // Continuity: the last counter per PID, and of a scan the first packet with payload per
    // PID (its counter and discontinuity_indicator), checked against the scan before it.
    std::array<int8_t, 8192> lastcc_;
    std::array<int8_t, 8192> firstcc_;
    std::array<bool, 8192> firstdiscontinuity_;
    std::vector<int> pids_;  // the PIDs with a first counter, in order of appearance
    std::map<int, uint64_t> ccerrors_;
    // PCRs of the PCR PID.
    std::optional<int64_t> firstpcr_;
    bool firstpcrdiscontinuity_ = false;
    std::optional<int64_t> lastpcr_;
    uint64_t pcrs_ = 0;
    int64_t maxgap_ = 0;
    uint64_t longgaps_ = 0;
    // Arrival time stamps.
    std::optional<uint32_t> firstats_;
    std::optional<uint32_t> lastats_;
    uint64_t atsbackwards_ = 0;
    std::vector<uint64_t> videostarts_;
};

}  // namespace korvane
