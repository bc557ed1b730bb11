#include "converter/check/h264_sps.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace korvane {

namespace {

// Reads the RBSP of a NAL unit: emulation prevention bytes (00 00 03) dropped.
class RbspReader {
  public:
    RbspReader(const uint8_t* data, size_t size) {
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }
    bool failed() const { return failed_; }
    uint32_t bits(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            value = value << 1 | bit();
        }
        return value;
    }
    uint32_t bit() {
        if (pos_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const uint32_t value = bytes_[pos_ / 8] >> (7 - pos_ % 8) & 1;
        ++pos_;
        return value;
    }
    uint32_t ue() {
        int zeros = 0;
        while (bit() == 0 && !failed_ && zeros < 32) {
            ++zeros;
        }
        if (zeros >= 32) {
            failed_ = true;
            return 0;
        }
        return (uint32_t(1) << zeros) - 1 + bits(zeros);
    }
    int32_t se() {
        const uint32_t value = ue();
        return value & 1 ? int32_t((value + 1) / 2) : -int32_t(value / 2);
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

void SkipScalingList(RbspReader& in, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            next = (last + in.se() + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// hrd_parameters() (H.264 E.1.2): the first entry's bit rate and buffer size.
void ReadHrd(RbspReader& in, int64_t& bitrate, int64_t& cpb) {
    const uint32_t count = in.ue() + 1;
    const uint32_t ratescale = in.bits(4);
    const uint32_t cpbscale = in.bits(4);
    for (uint32_t i = 0; i < count && i < 32 && !in.failed(); ++i) {
        const int64_t rate = int64_t(in.ue()) + 1;
        const int64_t size = int64_t(in.ue()) + 1;
        in.bit();
        if (i == 0) {
            bitrate = rate << (6 + ratescale);
            cpb = size << (4 + cpbscale);
        }
    }
    in.bits(20);
}

bool HighProfileSyntax(int profile) {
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
    RbspReader in(nal + 1, size - 1);
    H264Sps sps;
    sps.profile = int(in.bits(8));
    const uint32_t constraints = in.bits(8);
    sps.constraint3 = constraints & 0x10;
    sps.level = int(in.bits(8));
    in.ue();  // seq_parameter_set_id
    bool separateplanes = false;
    if (HighProfileSyntax(sps.profile)) {
        sps.chroma = int(in.ue());
        if (sps.chroma == 3) {
            separateplanes = in.bit();
        }
        sps.lumabits = int(in.ue()) + 8;
        sps.chromabits = int(in.ue()) + 8;
        in.bit();  // qpprime_y_zero_transform_bypass_flag
        if (in.bit()) {
            for (int i = 0; i < (sps.chroma != 3 ? 8 : 12) && !in.failed(); ++i) {
                if (in.bit()) {
                    SkipScalingList(in, i < 6 ? 16 : 64);
                }
            }
        }
    }
    in.ue();  // log2_max_frame_num_minus4
    const uint32_t poctype = in.ue();
    if (poctype == 0) {
        in.ue();
    } else if (poctype == 1) {
        in.bit();
        in.se();
        in.se();
        const uint32_t cycle = in.ue();
        for (uint32_t i = 0; i < cycle && i < 256 && !in.failed(); ++i) {
            in.se();
        }
    }
    sps.refframes = int(in.ue());
    in.bit();  // gaps_in_frame_num_value_allowed_flag
    sps.mbwidth = int(in.ue()) + 1;
    const int mapunits = int(in.ue()) + 1;
    sps.progressive = in.bit();
    sps.mbheight = mapunits * (sps.progressive ? 1 : 2);
    if (!sps.progressive) {
        in.bit();  // mb_adaptive_frame_field_flag
    }
    in.bit();  // direct_8x8_inference_flag
    int cropx = 0;
    int cropy = 0;
    if (in.bit()) {
        const int left = int(in.ue());
        const int right = int(in.ue());
        const int top = int(in.ue());
        const int bottom = int(in.ue());
        // Crop units (H.264 7.4.2.1.1): SubWidthC/SubHeightC of the chroma format.
        const int arraytype = separateplanes ? 0 : sps.chroma;
        const int unitx = arraytype == 1 || arraytype == 2 ? 2 : 1;
        const int unity = (arraytype == 1 ? 2 : 1) * (sps.progressive ? 1 : 2);
        cropx = (left + right) * unitx;
        cropy = (top + bottom) * unity;
    }
    sps.width = sps.mbwidth * 16 - cropx;
    sps.height = sps.mbheight * 16 - cropy;
    if (in.bit()) {  // vui_parameters_present_flag (E.1.1)
        if (in.bit() && in.bits(8) == 255) {
            in.bits(32);
        }
        if (in.bit()) {
            in.bit();
        }
        if (in.bit()) {
            in.bits(4);
            if (in.bit()) {
                in.bits(24);
            }
        }
        if (in.bit()) {
            in.ue();
            in.ue();
        }
        if (in.bit()) {
            const uint32_t tick = in.bits(32);
            const uint32_t scale = in.bits(32);
            in.bit();
            if (tick != 0 && !in.failed()) {
                sps.framerate = double(scale) / (2.0 * tick);
            }
        }
        int64_t bitrate = 0;
        int64_t cpb = 0;
        if (in.bit()) {
            ReadHrd(in, bitrate, cpb);
            sps.hrdbitrate = bitrate;
            sps.hrdcpb = cpb;
        }
    }
    if (in.failed() && sps.mbwidth <= 1) {
        return std::nullopt;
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
