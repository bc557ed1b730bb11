/*
 * Reads just enough of a PPS and a slice header to tell picture type and order count. A slice
 * names its PPS and that names the SPS, whose fields decide which bits follow, so both sets must
 * be stored first. The counter keeps state between pictures and expects one call per picture in
 * decoding order.
 */
#include "es/h264/h264_slice.h"

#include <vector>

#include "bit_reader.h"
#include "es/h264/h264_nal.h"
#include "es/h264/nal_escape.h"

namespace tsmuxer {

namespace {
// The header fields sit at the start; unescaping a short prefix is enough and keeps this cheap
// for large slices.
std::vector<uint8_t> HeaderRbsp(std::span<const uint8_t> nal) {
    return UnescapeRbsp(nal.first(std::min<size_t>(nal.size(), 64)));
}
}  // namespace

bool ParsePps(std::span<const uint8_t> nal, PpsInfo& pps) {
    const std::vector<uint8_t> rbsp = HeaderRbsp(nal);
    BitReader r(rbsp);
    // Steps over the NAL header byte.
    r.skip(8);
    pps.id = r.ue();
    pps.spsId = r.ue();
    r.flag();  // entropy_coding_mode_flag
    pps.bottomFieldPicOrderInFramePresent = r.flag();
    return !r.overrun();
}

bool ParseSliceHeader(std::span<const uint8_t> nal, const std::map<uint32_t, Sps>& spsById,
                      const std::map<uint32_t, PpsInfo>& ppsById, SliceInfo& slice) {
    const std::vector<uint8_t> rbsp = HeaderRbsp(nal);
    BitReader r(rbsp);
    r.skip(8);
    r.ue();  // first_mb_in_slice
    slice.sliceType = r.ue();
    slice.ppsId = r.ue();
    // The fields from here on have widths and conditions set by the SPS, so an unknown set ends
    // the parse.
    const auto pps = ppsById.find(slice.ppsId);
    if (pps == ppsById.end()) {
        return false;
    }
    const auto sps = spsById.find(pps->second.spsId);
    if (sps == spsById.end()) {
        return false;
    }
    if (sps->second.separateColourPlane) {
        r.bits(2);  // colour_plane_id
    }
    slice.frameNum = r.bits(int(sps->second.log2MaxFrameNum));
    if (!sps->second.frameMbsOnly) {
        slice.fieldPic = r.flag();
        if (slice.fieldPic) {
            slice.bottomField = r.flag();
        }
    }
    if (NalTypeOf(nal) == kNalIdr) {
        r.ue();  // idr_pic_id
    }
    if (sps->second.pocType == 0) {
        slice.pocLsb = r.bits(int(sps->second.log2MaxPocLsb));
        if (pps->second.bottomFieldPicOrderInFramePresent && !slice.fieldPic) {
            slice.deltaPocBottom = r.se();
        }
    }
    // False too if the header ran past the unescaped prefix.
    return !r.overrun();
}

int64_t PocCounter::next(const Sps& sps, const SliceInfo& slice, bool idr, bool reference) {
    if (idr) {
        prevMsb_ = 0;
        prevLsb_ = 0;
        decodeCount_ = 0;
    }
    if (sps.pocType != 0) {
        // Gives 0, 2, 4 and so on, the same step of two per frame that type 0 normally shows.
        return 2 * decodeCount_++;
    }
    // ITU-T H.264, 8.2.1.1, equation 8-3.
    const int64_t maxLsb = int64_t(1) << sps.log2MaxPocLsb;
    const int64_t lsb = slice.pocLsb;
    // The low bits wrap, and a jump of half the range or more shows it. With a range of 16, going
    // from 14 to 2 adds 16 and gives 18; from 18 back to low bits 14 it subtracts 16 and gives 14.
    int64_t msb = prevMsb_;
    if (lsb < int64_t(prevLsb_) && int64_t(prevLsb_) - lsb >= maxLsb / 2) {
        msb = prevMsb_ + maxLsb;
    } else if (lsb > int64_t(prevLsb_) && lsb - int64_t(prevLsb_) > maxLsb / 2) {
        msb = prevMsb_ - maxLsb;
    }
    // Only reference pictures become the base for the next one, so dropping non-reference pictures
    // does not alter later counts.
    if (reference) {
        prevMsb_ = msb;
        prevLsb_ = uint32_t(lsb);
    }
    ++decodeCount_;
    return msb + lsb;
}

}  // namespace tsmuxer
