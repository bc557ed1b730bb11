#pragma once

// The SEI messages a Blu-ray/AVCHD player expects in every H.264 access unit when the stream
// carries HRD parameters: buffering period (ITU-T H.264, D.1.2) and picture timing (D.1.3).

#include <cstdint>
#include <span>
#include <vector>

#include "es/h264/h264_sps.h"

namespace tsmuxer {

struct PictureTiming {
    uint32_t cpbRemovalDelay = 0;
    uint32_t dpbOutputDelay = 0;
    uint32_t picStruct = 0;  // written only when the VUI has pic_struct_present_flag
};

// One SEI NAL unit (header byte included, escaped): a buffering period when `bufferingPeriod` is
// set, then the picture timing, both for the NAL HRD of `sps`.
std::vector<uint8_t> BuildTimingSei(const Sps& sps, bool bufferingPeriod,
                                    uint32_t initialCpbRemovalDelay, const PictureTiming& timing);

// The SEI NAL unit without buffering-period and picture-timing messages (they are replaced by
// the multiplexer's own), re-escaped; empty when nothing else remains. `picStruct` receives the
// pic_struct of a removed picture timing message when the VUI says it is present.
std::vector<uint8_t> StripTimingSei(std::span<const uint8_t> nal, const Sps& sps,
                                    uint32_t& picStruct);

}  // namespace tsmuxer
