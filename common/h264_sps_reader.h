#pragma once

// Reading of an H.264 sequence parameter set (ITU-T H.264, 7.3.2.1.1) with its VUI (Annex
// E.1.1): every field kept, so that the multiplexer can write the VUI back and the output check
// can hold the stream to the console's limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane {

// hrd_parameters(), ITU-T H.264, E.1.2.
struct H264Hrd {
    struct Cpb {
        uint32_t bitRateValueMinus1 = 0;
        uint32_t cpbSizeValueMinus1 = 0;
        bool cbr = false;
    };
    uint32_t bitRateScale = 0;
    uint32_t cpbSizeScale = 0;
    std::vector<Cpb> cpbs;
    uint32_t initialCpbRemovalDelayLength = 24;
    uint32_t cpbRemovalDelayLength = 24;
    uint32_t dpbOutputDelayLength = 24;
    uint32_t timeOffsetLength = 24;
};

// vui_parameters(), ITU-T H.264, E.1.1.
struct H264Vui {
    bool aspectRatioInfo = false;
    uint32_t aspectRatioIdc = 0, sarWidth = 0, sarHeight = 0;
    bool overscanInfo = false, overscanAppropriate = false;
    bool videoSignalType = false;
    uint32_t videoFormat = 5;
    bool fullRange = false, colourDescription = false;
    uint32_t colourPrimaries = 2, transferCharacteristics = 2, matrixCoefficients = 2;
    bool chromaLocInfo = false;
    uint32_t chromaSampleLocTop = 0, chromaSampleLocBottom = 0;
    bool timingInfo = false;
    uint32_t numUnitsInTick = 0, timeScale = 0;
    bool fixedFrameRate = false;
    std::optional<H264Hrd> nalHrd, vclHrd;
    bool lowDelayHrd = false;
    bool picStructPresent = false;
    bool bitstreamRestriction = false;
    bool motionVectorsOverPicBoundaries = true;
    uint32_t maxBytesPerPicDenom = 0, maxBitsPerMbDenom = 0, log2MaxMvLengthH = 16,
             log2MaxMvLengthV = 16, maxNumReorderFrames = 0, maxDecFrameBuffering = 0;
};

struct H264SpsFields {
    uint32_t profileIdc = 0;
    uint32_t constraintFlags = 0;  // constraint_set0_flag in bit 7 ... set5 in bit 2
    uint32_t levelIdc = 0;
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 1;  // 1 is 4:2:0
    bool separateColourPlane = false;
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
    uint32_t log2MaxFrameNum = 4;
    uint32_t pocType = 0;
    uint32_t log2MaxPocLsb = 4;
    uint32_t maxNumRefFrames = 0;
    uint32_t widthMbs = 0;        // picture width in macroblocks
    uint32_t heightMapUnits = 0;  // frame height in map units (field pairs when interlaced)
    bool frameMbsOnly = true;
    int width = 0;  // after cropping
    int height = 0;
    bool vuiPresent = false;
    H264Vui vui;
    size_t vuiFlagBit = 0;  // position of vui_parameters_present_flag in the RBSP

    bool hasHrd() const { return vui.nalHrd.has_value() || vui.vclHrd.has_value(); }
    // Frame height in macroblocks (both fields of an interlaced frame).
    uint32_t heightMbs() const { return heightMapUnits * (frameMbsOnly ? 1 : 2); }
};

// Profiles whose SPS carries chroma_format_idc, the bit depths and the scaling matrices
// (ITU-T H.264, 7.3.2.1.1).
bool HasChromaFormatSyntax(uint32_t profileIdc);

// Reads a whole SPS NAL unit (header byte included, emulation prevention in place) into sps.
// True when it was read to its end and gives a picture; on false, the fields read before the
// data ran out are kept and the rest are zero.
bool ReadH264Sps(std::span<const uint8_t> nal, H264SpsFields& sps);

}  // namespace korvane
