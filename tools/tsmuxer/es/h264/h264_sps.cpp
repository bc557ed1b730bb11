#include "es/h264/h264_sps.h"

#include "bit_reader.h"
#include "bit_writer.h"
#include "es/h264/nal_escape.h"

namespace tsmuxer {

namespace {

bool IsHighProfile(uint32_t profile) {
    // Profiles that carry chroma_format_idc and the bit depths, ITU-T H.264, 7.3.2.1.1.
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

void SkipScalingList(BitReader& r, int size) {
    // scaling_list(), ITU-T H.264, 7.3.2.1.1.1.
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < size; ++j) {
        if (nextScale != 0) {
            const int delta = r.se();
            nextScale = (lastScale + delta + 256) % 256;
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
}

HrdParams ReadHrd(BitReader& r) {
    HrdParams hrd;
    const uint32_t count = r.ue() + 1;
    hrd.bitRateScale = r.bits(4);
    hrd.cpbSizeScale = r.bits(4);
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        HrdParams::Cpb cpb;
        cpb.bitRateValueMinus1 = r.ue();
        cpb.cpbSizeValueMinus1 = r.ue();
        cpb.cbr = r.flag();
        hrd.cpbs.push_back(cpb);
    }
    hrd.initialCpbRemovalDelayLength = r.bits(5) + 1;
    hrd.cpbRemovalDelayLength = r.bits(5) + 1;
    hrd.dpbOutputDelayLength = r.bits(5) + 1;
    hrd.timeOffsetLength = r.bits(5);
    return hrd;
}

void WriteHrd(BitWriter& w, const HrdParams& hrd) {
    w.ue(uint32_t(hrd.cpbs.size()) - 1);
    w.bits(hrd.bitRateScale, 4);
    w.bits(hrd.cpbSizeScale, 4);
    for (const auto& cpb : hrd.cpbs) {
        w.ue(cpb.bitRateValueMinus1);
        w.ue(cpb.cpbSizeValueMinus1);
        w.flag(cpb.cbr);
    }
    w.bits(hrd.initialCpbRemovalDelayLength - 1, 5);
    w.bits(hrd.cpbRemovalDelayLength - 1, 5);
    w.bits(hrd.dpbOutputDelayLength - 1, 5);
    w.bits(hrd.timeOffsetLength, 5);
}

Vui ReadVui(BitReader& r) {
    Vui v;
    v.aspectRatioInfo = r.flag();
    if (v.aspectRatioInfo) {
        v.aspectRatioIdc = r.bits(8);
        if (v.aspectRatioIdc == 255) {  // Extended_SAR, Table E-1
            v.sarWidth = r.bits(16);
            v.sarHeight = r.bits(16);
        }
    }
    v.overscanInfo = r.flag();
    if (v.overscanInfo) {
        v.overscanAppropriate = r.flag();
    }
    v.videoSignalType = r.flag();
    if (v.videoSignalType) {
        v.videoFormat = r.bits(3);
        v.fullRange = r.flag();
        v.colourDescription = r.flag();
        if (v.colourDescription) {
            v.colourPrimaries = r.bits(8);
            v.transferCharacteristics = r.bits(8);
            v.matrixCoefficients = r.bits(8);
        }
    }
    v.chromaLocInfo = r.flag();
    if (v.chromaLocInfo) {
        v.chromaSampleLocTop = r.ue();
        v.chromaSampleLocBottom = r.ue();
    }
    v.timingInfo = r.flag();
    if (v.timingInfo) {
        v.numUnitsInTick = r.bits(32);
        v.timeScale = r.bits(32);
        v.fixedFrameRate = r.flag();
    }
    if (r.flag()) {
        v.nalHrd = ReadHrd(r);
    }
    if (r.flag()) {
        v.vclHrd = ReadHrd(r);
    }
    if (v.nalHrd || v.vclHrd) {
        v.lowDelayHrd = r.flag();
    }
    v.picStructPresent = r.flag();
    v.bitstreamRestriction = r.flag();
    if (v.bitstreamRestriction) {
        v.motionVectorsOverPicBoundaries = r.flag();
        v.maxBytesPerPicDenom = r.ue();
        v.maxBitsPerMbDenom = r.ue();
        v.log2MaxMvLengthH = r.ue();
        v.log2MaxMvLengthV = r.ue();
        v.maxNumReorderFrames = r.ue();
        v.maxDecFrameBuffering = r.ue();
    }
    return v;
}

void WriteVui(BitWriter& w, const Vui& v) {
    w.flag(v.aspectRatioInfo);
    if (v.aspectRatioInfo) {
        w.bits(v.aspectRatioIdc, 8);
        if (v.aspectRatioIdc == 255) {
            w.bits(v.sarWidth, 16);
            w.bits(v.sarHeight, 16);
        }
    }
    w.flag(v.overscanInfo);
    if (v.overscanInfo) {
        w.flag(v.overscanAppropriate);
    }
    w.flag(v.videoSignalType);
    if (v.videoSignalType) {
        w.bits(v.videoFormat, 3);
        w.flag(v.fullRange);
        w.flag(v.colourDescription);
        if (v.colourDescription) {
            w.bits(v.colourPrimaries, 8);
            w.bits(v.transferCharacteristics, 8);
            w.bits(v.matrixCoefficients, 8);
        }
    }
    w.flag(v.chromaLocInfo);
    if (v.chromaLocInfo) {
        w.ue(v.chromaSampleLocTop);
        w.ue(v.chromaSampleLocBottom);
    }
    w.flag(v.timingInfo);
    if (v.timingInfo) {
        w.bits(v.numUnitsInTick, 32);
        w.bits(v.timeScale, 32);
        w.flag(v.fixedFrameRate);
    }
    w.flag(v.nalHrd.has_value());
    if (v.nalHrd) {
        WriteHrd(w, *v.nalHrd);
    }
    w.flag(v.vclHrd.has_value());
    if (v.vclHrd) {
        WriteHrd(w, *v.vclHrd);
    }
    if (v.nalHrd || v.vclHrd) {
        w.flag(v.lowDelayHrd);
    }
    w.flag(v.picStructPresent);
    w.flag(v.bitstreamRestriction);
    if (v.bitstreamRestriction) {
        w.flag(v.motionVectorsOverPicBoundaries);
        w.ue(v.maxBytesPerPicDenom);
        w.ue(v.maxBitsPerMbDenom);
        w.ue(v.log2MaxMvLengthH);
        w.ue(v.log2MaxMvLengthV);
        w.ue(v.maxNumReorderFrames);
        w.ue(v.maxDecFrameBuffering);
    }
}

}  // namespace

bool ParseSps(std::span<const uint8_t> nal, Sps& sps) {
    if (nal.size() < 4) {
        return false;
    }
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal);
    BitReader r(rbsp);
    r.skip(8);  // NAL unit header
    sps.profileIdc = r.bits(8);
    sps.constraintFlags = r.bits(8);
    sps.levelIdc = r.bits(8);
    sps.id = r.ue();
    if (IsHighProfile(sps.profileIdc)) {
        sps.chromaFormatIdc = r.ue();
        if (sps.chromaFormatIdc == 3) {
            sps.separateColourPlane = r.flag();
        }
        r.ue();          // bit_depth_luma_minus8
        r.ue();          // bit_depth_chroma_minus8
        r.flag();        // qpprime_y_zero_transform_bypass_flag
        if (r.flag()) {  // seq_scaling_matrix_present_flag
            const int lists = sps.chromaFormatIdc != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                if (r.flag()) {
                    SkipScalingList(r, i < 6 ? 16 : 64);
                }
            }
        }
    }
    sps.log2MaxFrameNum = r.ue() + 4;
    sps.pocType = r.ue();
    if (sps.pocType == 0) {
        sps.log2MaxPocLsb = r.ue() + 4;
    } else if (sps.pocType == 1) {
        r.flag();  // delta_pic_order_always_zero_flag
        r.se();    // offset_for_non_ref_pic
        r.se();    // offset_for_top_to_bottom_field
        const uint32_t cycle = r.ue();
        for (uint32_t i = 0; i < cycle && !r.overrun(); ++i) {
            r.se();
        }
    }
    r.ue();    // max_num_ref_frames
    r.flag();  // gaps_in_frame_num_value_allowed_flag
    const uint32_t widthMbs = r.ue() + 1;
    const uint32_t heightMapUnits = r.ue() + 1;
    sps.frameMbsOnly = r.flag();
    if (!sps.frameMbsOnly) {
        r.flag();  // mb_adaptive_frame_field_flag
    }
    r.flag();  // direct_8x8_inference_flag
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (r.flag()) {
        cropLeft = r.ue();
        cropRight = r.ue();
        cropTop = r.ue();
        cropBottom = r.ue();
    }
    // CropUnitX/CropUnitY, ITU-T H.264, 7.4.2.1.1 (equations 7-19 to 7-22).
    const uint32_t chromaArrayType = sps.separateColourPlane ? 0 : sps.chromaFormatIdc;
    const uint32_t subWidth = chromaArrayType == 3 ? 1 : 2;
    const uint32_t subHeight = chromaArrayType == 1 ? 2 : 1;
    const uint32_t cropUnitX = chromaArrayType == 0 ? 1 : subWidth;
    const uint32_t cropUnitY = (chromaArrayType == 0 ? 1 : subHeight) * (sps.frameMbsOnly ? 1 : 2);
    sps.width = int(widthMbs * 16 - cropUnitX * (cropLeft + cropRight));
    sps.height =
        int((sps.frameMbsOnly ? 1 : 2) * heightMapUnits * 16 - cropUnitY * (cropTop + cropBottom));
    sps.vuiFlagBit = r.position();
    sps.vuiPresent = r.flag();
    if (sps.vuiPresent) {
        sps.vui = ReadVui(r);
    }
    return !r.overrun() && sps.width > 0 && sps.height > 0;
}

std::string ProfileLevelText(const Sps& sps) {
    std::string profile;
    switch (sps.profileIdc) {
        case 66:
            profile = "Baseline";
            break;
        case 77:
            profile = "Main";
            break;
        case 88:
            profile = "Extended";
            break;
        case 100:
            profile = "High";
            break;
        case 110:
            profile = "High 10";
            break;
        case 122:
            profile = "High 4:2:2";
            break;
        case 244:
            profile = "High 4:4:4";
            break;
        default:
            profile = "Profile " + std::to_string(sps.profileIdc);
            break;
    }
    return profile + "@" + std::to_string(sps.levelIdc / 10) + "." +
           std::to_string(sps.levelIdc % 10);
}

std::vector<uint8_t> RewriteSps(std::span<const uint8_t> nal, const Sps& sps,
                                const SpsRewrite& change) {
    std::vector<uint8_t> rbsp = UnescapeRbsp(nal);
    if (change.levelIdc) {
        rbsp[3] = uint8_t(*change.levelIdc);  // header, profile_idc, constraint flags, level_idc
    }
    if (!change.vui) {
        return EscapeRbsp(rbsp);
    }
    BitReader r(rbsp);
    BitWriter w;
    for (size_t i = 0; i < sps.vuiFlagBit; ++i) {
        w.bits(r.bits(1), 1);
    }
    w.flag(true);
    WriteVui(w, *change.vui);
    w.trailingBits();
    return EscapeRbsp(w.bytes());
}

}  // namespace tsmuxer
