/*
 * Builds a changed copy of an H.264 SPS NAL unit, leaves parsing to the shared korvane reader and
 * formats profile and level as text. RewriteSps undoes the escaping, patches the level byte in
 * place and, when a VUI is given, copies the bits before the old one and serialises the new one
 * through WriteVui and WriteHrd. Escaping comes last, because inserted 0x03 bytes would shift the
 * bit positions.
 */
#include "es/h264/h264_sps.h"

#include "bit_reader.h"
#include "bit_writer.h"
#include "es/h264/nal_escape.h"

namespace tsmuxer {

namespace {

// Needs at least one entry in cpbs, since the count is coded minus one. The three delay lengths
// are stored minus one as well, so 1 to 32 fits in 5 bits; timeOffsetLength is written as it is.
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

void WriteVui(BitWriter& w, const Vui& v) {
    w.flag(v.aspectRatioInfo);
    if (v.aspectRatioInfo) {
        w.bits(v.aspectRatioIdc, 8);
        // Only 255 (Extended_SAR) is followed by an explicit width and height.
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
    // The syntax has this flag only after an HRD; a stray bit here would shift the fields that
    // follow.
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
    return korvane::ReadH264Sps(nal, sps);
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
    // A levelIdc of 41 gives "4.1" and 30 gives "3.0".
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
    // vuiFlagBit counts from the NAL header byte and must come from parsing this same nal. The
    // copy goes bit by bit because the flag can fall anywhere within a byte; the old flag, VUI and
    // trailing bits are left behind.
    for (size_t i = 0; i < sps.vuiFlagBit; ++i) {
        w.bits(r.bits(1), 1);
    }
    w.flag(true);
    WriteVui(w, *change.vui);
    w.trailingBits();
    return EscapeRbsp(w.bytes());
}

}  // namespace tsmuxer
