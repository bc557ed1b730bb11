#include "converter/check/h264_sps.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/h264_sps_reader.h"

namespace korvane {

namespace {

std::string ProfileName(int profile) {
    switch (profile) {
        case 66:
            return "Baseline";
        case 77:
            return "Main";
        case 88:
            return "Extended";
        case 100:
            return "High";
        case 110:
            return "High 10";
        case 122:
            return "High 4:2:2";
        case 244:
            return "High 4:4:4 Predictive";
        case 44:
            return "CAVLC 4:4:4 Intra";
        default:
            return "profile_idc " + std::to_string(profile);
    }
}

std::string LevelName(int level, bool constraint3) {
    if (level == 11 && constraint3) {
        return "1b";
    }
    return std::to_string(level / 10) + "." + std::to_string(level % 10);
}

std::string Rate(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", fps);
    return text;
}

}  // namespace

std::optional<H264Sps> ParseH264Sps(const uint8_t* nal, size_t size) {
    if (size < 4 || (nal[0] & 0x1F) != 7) {
        return std::nullopt;
    }
    H264SpsFields fields;
    const bool whole = ReadH264Sps({nal, size}, fields);
    // A header cut short after the picture size still tells what matters most.
    if (!whole && fields.widthMbs <= 1) {
        return std::nullopt;
    }
    H264Sps sps;
    sps.profile = int(fields.profileIdc);
    sps.constraint3 = fields.constraintFlags & 0x10;
    sps.level = int(fields.levelIdc);
    sps.chroma = int(fields.chromaFormatIdc);
    sps.lumabits = int(fields.bitDepthLuma);
    sps.chromabits = int(fields.bitDepthChroma);
    sps.refframes = int(fields.maxNumRefFrames);
    sps.mbwidth = int(fields.widthMbs);
    sps.mbheight = int(fields.heightMbs());
    sps.width = fields.width;
    sps.height = fields.height;
    sps.progressive = fields.frameMbsOnly;
    const H264Vui& vui = fields.vui;
    if (vui.timingInfo && vui.numUnitsInTick != 0) {
        // Two ticks a frame (E.2.1: time_scale / (2 * num_units_in_tick) for frame pictures).
        sps.framerate = double(vui.timeScale) / (2.0 * vui.numUnitsInTick);
    }
    if (vui.nalHrd && !vui.nalHrd->cpbs.empty()) {
        // E.2.2: BitRate = (bit_rate_value_minus1 + 1) * 2^(6 + bit_rate_scale), CpbSize likewise
        // with 2^(4 + cpb_size_scale).
        const H264Hrd& hrd = *vui.nalHrd;
        sps.hrdbitrate = (int64_t(hrd.cpbs[0].bitRateValueMinus1) + 1) << (6 + hrd.bitRateScale);
        sps.hrdcpb = (int64_t(hrd.cpbs[0].cpbSizeValueMinus1) + 1) << (4 + hrd.cpbSizeScale);
    }
    return sps;
}

bool IsConsoleFrameRate(double fps) {
    for (const double rate :
         {24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001, 30.0, 50.0, 60000.0 / 1001, 60.0}) {
        if (std::fabs(fps - rate) < 0.01) {
            return true;
        }
    }
    return false;
}

void CheckH264Sps(const H264Sps& sps, CheckReport& report) {
    // The console decodes H.264 up to High profile at level 4.1, 8-bit 4:2:0, 1920x1080 (its
    // Blu-ray decoder: BD-ROM video format, and the system's published video file formats).
    if (sps.profile != 66 && sps.profile != 77 && sps.profile != 100) {
        report.refuse("H.264 profile " + ProfileName(sps.profile) +
                      " (the console plays Baseline, Main and High)");
    }
    if (sps.lumabits != 8 || sps.chromabits != 8) {
        report.refuse(std::to_string(sps.lumabits) + "-bit video");
    }
    if (sps.chroma != 1) {
        report.refuse(std::string(sps.chroma == 2   ? "4:2:2"
                                  : sps.chroma == 3 ? "4:4:4"
                                                    : "4:0:0") +
                      " chroma (the console plays 4:2:0)");
    }
    if (sps.width > 1920 || sps.height > 1080) {
        report.refuse("picture " + std::to_string(sps.width) + "x" + std::to_string(sps.height) +
                      " larger than 1920x1080");
    }
    if (sps.level > 41) {
        report.refuse("H.264 level " + LevelName(sps.level, sps.constraint3) +
                      " (the console plays up to 4.1)");
    }
    // Level 4.1's limits (H.264 Table A-1): MaxFS 8192 macroblocks, MaxMBPS 245760 per second,
    // MaxDpbMbs 32768, MaxBR 50000 and MaxCPB 62500 (x1200 bits, x1500 for High: A.3.1, A.3.3).
    // They hold whatever level the header claims: a copy with level 4.1 written over a larger
    // stream is still too large.
    const int64_t framembs = int64_t(sps.mbwidth) * sps.mbheight;
    if (framembs > 8192 && sps.width <= 1920 && sps.height <= 1080) {
        report.refuse("picture of " + std::to_string(framembs) +
                      " macroblocks beyond level 4.1's 8192");
    }
    if (sps.framerate > 0 && double(framembs) * sps.framerate > 245760 * 1.001) {
        report.refuse(std::to_string(sps.width) + "x" + std::to_string(sps.height) + " at " +
                      Rate(sps.framerate) + " frames per second beyond level 4.1");
    }
    if (framembs > 0 && int64_t(sps.refframes) * framembs > 32768) {
        report.refuse(std::to_string(sps.refframes) + " reference frames at " +
                      std::to_string(sps.width) + "x" + std::to_string(sps.height) +
                      " beyond level 4.1's buffer");
    }
    const int64_t factor = sps.profile == 100 ? 1500 : 1200;
    if (sps.hrdbitrate > 50000 * factor) {
        report.warn("bit rate " + std::to_string(sps.hrdbitrate / 1000) +
                    " kbit/s beyond level 4.1");
    }
    if (sps.hrdcpb > 62500 * factor) {
        report.warn("buffer of " + std::to_string(sps.hrdcpb / 1000) + " kbit beyond level 4.1");
    }
    // Frame rates of the console's video output modes (24p, 50 and 60 Hz families); others play
    // on some firmware only.
    if (sps.framerate > 0 && !IsConsoleFrameRate(sps.framerate)) {
        report.warn("frame rate " + Rate(sps.framerate) + " the console may not play");
    }
}

}  // namespace korvane
