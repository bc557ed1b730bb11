#pragma once

// A small transport-stream checker for the tests: packet size and sync, continuity counters,
// PCR spacing, arrival time stamps, PSI repetition, PES stream ids and the elementary-stream
// units carried in each PES.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tsmuxer_test {

struct PesUnit {
    uint8_t streamId = 0;
    uint8_t streamIdExtension = 0;  // 0 when the header has none
    std::vector<uint8_t> payload;   // the elementary-stream bytes
    bool randomAccess = false;      // random_access_indicator on its first packet
};

struct TsReport {
    std::vector<std::string> errors;          // structural faults found
    uint16_t pcrPid = 0;                      // from the PMT
    std::map<uint16_t, uint8_t> streamTypes;  // PID -> stream_type from the PMT
    std::map<uint16_t, size_t> packetsPerPid;
    std::map<uint16_t, std::vector<PesUnit>> pes;
    double maxPcrGapMs = 0;
    std::vector<double> pcrGapsMs;  // between each PCR and the one before it, in stream order
    double maxPatGapMs = 0;
    double maxPmtGapMs = 0;
    double maxSitGapMs = 0;
    size_t pcrCount = 0;
    size_t firstPids[3] = {0xFFFF, 0xFFFF, 0xFFFF};  // PIDs of the first three packets
};

// `packetSize` 188 or 192 (192: each packet has a 4-byte arrival time stamp in front).
TsReport InspectTs(const std::string& bytes, int packetSize);

}  // namespace tsmuxer_test
