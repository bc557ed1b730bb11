#pragma once

// Program-specific information sections: PAT and PMT (ISO/IEC 13818-1, 2.4.4.3 and 2.4.4.8) and
// the Selection Information Table that Blu-ray/AVCHD transport streams carry (ETSI EN 300 468,
// 7.2.2), each ending in the CRC_32 of ISO/IEC 13818-1, Annex A.

#include <cstdint>
#include <span>
#include <vector>

namespace tsmuxer {

constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kNitPid = 0x0010;
constexpr uint16_t kSitPid = 0x001F;
constexpr uint16_t kPmtPid = 0x0100;
constexpr uint16_t kPcrPid = 0x1001;
constexpr uint16_t kVideoPid = 0x1011;
constexpr uint16_t kFirstAudioPid = 0x1100;
constexpr uint16_t kFirstSubtitlePid = 0x1200;  // presentation graphics (PGS)
constexpr uint16_t kProgramNumber = 1;

uint32_t MpegCrc32(std::span<const uint8_t> data);

struct PmtStream {
    uint8_t streamType = 0;
    uint16_t pid = 0;
};

// Two entries: program 0 naming the network PID, then the one program. With two entries the
// section is 17 bytes long, the length the converter's mark on split LPCM parts writes over
// the first PAT (00 00 B0 11 at its pointer field), so that mark leaves the PAT valid.
std::vector<uint8_t> BuildPat(uint16_t networkPid);
std::vector<uint8_t> BuildPmt(uint16_t pcrPid, const std::vector<PmtStream>& streams);
// `peakRate` in bytes per second, carried in the partial_transport_stream_descriptor.
std::vector<uint8_t> BuildSit(uint32_t peakRate);

}  // namespace tsmuxer
