/*
 * Parses an H.264 sequence parameter set into H264SpsFields. ReadH264Sps strips the emulation
 * prevention bytes, then takes the fields in stream order through a single BitReader, which it
 * hands to ReadVui and, from there, to ReadHrd. Since no field has a fixed position, values nobody
 * keeps must still be read, or everything after them would be misread. Running out of data is
 * mostly left to the reader's overrun flag, which decides the result at the end.
 */
#include "common/h264_sps_reader.h"

#include "common/bit_reader.h"

namespace korvane {

namespace {

// Moves the reader past one list without keeping it. Once nextScale becomes 0 no more deltas are
// coded: a first delta of -8 gives (8 - 8 + 256) % 256 = 0, and the other entries take no bits.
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

H264Hrd ReadHrd(BitReader& r) {
    H264Hrd hrd;
    const uint32_t count = r.ue() + 1;
    hrd.bitRateScale = r.bits(4);
    hrd.cpbSizeScale = r.bits(4);
    // The cap of 32, the largest count the standard allows, keeps a damaged count from growing the
    // vector without limit.
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        H264Hrd::Cpb cpb;
        cpb.bitRateValueMinus1 = r.ue();
        cpb.cpbSizeValueMinus1 = r.ue();
        cpb.cbr = r.flag();
        hrd.cpbs.push_back(cpb);
    }
    // These three lengths are coded minus one, so five bits cover 1 to 32; timeOffsetLength is
    // coded directly and may be 0.
    hrd.initialCpbRemovalDelayLength = r.bits(5) + 1;
    hrd.cpbRemovalDelayLength = r.bits(5) + 1;
    hrd.dpbOutputDelayLength = r.bits(5) + 1;
    hrd.timeOffsetLength = r.bits(5);
    return hrd;
}

// Each group of fields follows its own presence flag. A group that is absent takes no bits and
// keeps the defaults of H264Vui, such as videoFormat 5.
H264Vui ReadVui(BitReader& r) {
    H264Vui v;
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
    // This flag is coded only when at least one HRD was; reading it regardless would shift all
    // later fields by one bit.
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

}  // namespace

bool HasChromaFormatSyntax(uint32_t profileIdc) {
    switch (profileIdc) {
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

// Fields the stream does not carry keep the value sps came with, so pass a fresh struct: profile
// 77 codes no chroma format and relies on the default of 1.
bool ReadH264Sps(std::span<const uint8_t> nal, H264SpsFields& sps) {
    if (nal.size() < 4) {
        return false;
    }
    // BitReader only views these bytes, so rbsp must outlive r.
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal);
    BitReader r(rbsp);
    r.skip(8);  // NAL unit header
    sps.profileIdc = r.bits(8);
    sps.constraintFlags = r.bits(8);
    sps.levelIdc = r.bits(8);
    sps.id = r.ue();
    if (HasChromaFormatSyntax(sps.profileIdc)) {
        sps.chromaFormatIdc = r.ue();
        if (sps.chromaFormatIdc == 3) {
            sps.separateColourPlane = r.flag();
        }
        sps.bitDepthLuma = r.ue() + 8;
        sps.bitDepthChroma = r.ue() + 8;
        r.flag();        // qpprime_y_zero_transform_bypass_flag
        if (r.flag()) {  // seq_scaling_matrix_present_flag
            // The first six lists are 4x4 with 16 entries, the others 8x8 with 64; 4:4:4 has six
            // of the latter instead of two.
            const int lists = sps.chromaFormatIdc != 3 ? 8 : 12;
            for (int i = 0; i < lists && !r.overrun(); ++i) {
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
        // cycle comes straight from the stream, so the overrun test ends the loop early when the
        // count is larger than the data.
        for (uint32_t i = 0; i < cycle && !r.overrun(); ++i) {
            r.se();
        }
    }
    sps.maxNumRefFrames = r.ue();
    r.flag();  // gaps_in_frame_num_value_allowed_flag
    sps.widthMbs = r.ue() + 1;
    sps.heightMapUnits = r.ue() + 1;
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
    // A crop step covers two rows in 4:2:0 and doubles again when fields are allowed. With 68 map
    // units and frames only, 1088 rows less 2 * 4 leave 1080; with 34 map units and fields, 1088
    // less 4 * 2 leave the same.
    const uint32_t cropUnitY = (chromaArrayType == 0 ? 1 : subHeight) * (sps.frameMbsOnly ? 1 : 2);
    // The unsigned difference wraps when the crop exceeds the picture, and the cast makes it
    // negative: 16 - 2 * 10 gives -4, which the final check rejects.
    sps.width = int(sps.widthMbs * 16 - cropUnitX * (cropLeft + cropRight));
    sps.height = int(sps.heightMbs() * 16 - cropUnitY * (cropTop + cropBottom));
    // The position is taken before the flag is read, and it counts bits in the unescaped data, not
    // in nal.
    sps.vuiFlagBit = r.position();
    sps.vuiPresent = r.flag();
    if (sps.vuiPresent) {
        sps.vui = ReadVui(r);
    }
    return !r.overrun() && sps.width > 0 && sps.height > 0;
}

}  // namespace korvane
