#pragma once

// The start of a slice header (ITU-T H.264, 7.3.3) and of a picture parameter set (7.3.2.2):
// enough to know the picture type and its picture order count.

#include <cstdint>
#include <map>
#include <span>

#include "es/h264/h264_sps.h"

namespace tsmuxer {

struct PpsInfo {
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool bottomFieldPicOrderInFramePresent = false;
};
bool ParsePps(std::span<const uint8_t> nal, PpsInfo& pps);

struct SliceInfo {
    uint32_t sliceType = 0;  // 0-9, ITU-T H.264 Table 7-6
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;
    bool fieldPic = false;
    bool bottomField = false;
    uint32_t pocLsb = 0;
    int32_t deltaPocBottom = 0;
};
// Parses a slice NAL unit (types 1 and 5) against the active parameter sets.
bool ParseSliceHeader(std::span<const uint8_t> nal, const std::map<uint32_t, Sps>& spsById,
                      const std::map<uint32_t, PpsInfo>& ppsById, SliceInfo& slice);

// Picture order count of successive pictures, ITU-T H.264, 8.2.1. Type 0 is computed exactly;
// types 1 and 2 are taken to output in decoding order, which type 2 guarantees.
class PocCounter {
  public:
    // Returns the picture's order count (TopFieldOrderCnt for frames and top fields).
    int64_t next(const Sps& sps, const SliceInfo& slice, bool idr, bool reference);

  private:
    int64_t prevMsb_ = 0;
    uint32_t prevLsb_ = 0;
    int64_t decodeCount_ = 0;
};

}  // namespace tsmuxer
