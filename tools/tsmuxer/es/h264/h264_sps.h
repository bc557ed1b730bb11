#pragma once

// Sequence parameter set (ITU-T H.264, 7.3.2.1.1) with its VUI (Annex E.1.1): the fields the
// multiplexer reads, and a rewrite that changes level_idc and adds HRD parameters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tsmuxer {

// hrd_parameters(), ITU-T H.264, E.1.2.
struct HrdParams {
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

// vui_parameters(), ITU-T H.264, E.1.1, every field kept so that it can be written back.
struct Vui {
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
    std::optional<HrdParams> nalHrd, vclHrd;
    bool lowDelayHrd = false;
    bool picStructPresent = false;
    bool bitstreamRestriction = false;
    bool motionVectorsOverPicBoundaries = true;
    uint32_t maxBytesPerPicDenom = 0, maxBitsPerMbDenom = 0, log2MaxMvLengthH = 16,
             log2MaxMvLengthV = 16, maxNumReorderFrames = 0, maxDecFrameBuffering = 0;
};

struct Sps {
    uint32_t profileIdc = 0;
    uint32_t constraintFlags = 0;
    uint32_t levelIdc = 0;
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 1;
    bool separateColourPlane = false;
    uint32_t log2MaxFrameNum = 4;
    uint32_t pocType = 0;
    uint32_t log2MaxPocLsb = 4;
    bool frameMbsOnly = true;
    int width = 0;
    int height = 0;
    bool vuiPresent = false;
    Vui vui;
    size_t vuiFlagBit = 0;  // position of vui_parameters_present_flag in the RBSP

    bool hasHrd() const { return vui.nalHrd.has_value() || vui.vclHrd.has_value(); }
};

// Parses a whole SPS NAL unit (header byte included, emulation prevention in place).
bool ParseSps(std::span<const uint8_t> nal, Sps& sps);

// "High@4.1", "Main@3.0".
std::string ProfileLevelText(const Sps& sps);

struct SpsRewrite {
    std::optional<uint32_t> levelIdc;  // replaces level_idc
    std::optional<Vui> vui;            // replaces the whole VUI
};
// The SPS NAL unit with the given changes, escaped again.
std::vector<uint8_t> RewriteSps(std::span<const uint8_t> nal, const Sps& sps,
                                const SpsRewrite& change);

}  // namespace tsmuxer
