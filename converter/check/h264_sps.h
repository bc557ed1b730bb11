#pragma once

// The sequence parameter set of an H.264 stream and the console's limits for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "converter/check/breach.h"

namespace korvane {

struct H264Sps {
    int profile = 0;  // profile_idc
    bool constraint3 = false;
    int level = 0;   // level_idc: 41 is level 4.1
    int chroma = 1;  // chroma_format_idc: 1 is 4:2:0
    int lumabits = 8;
    int chromabits = 8;
    int refframes = 0;
    int mbwidth = 0;   // picture in macroblocks
    int mbheight = 0;  // frame height in macroblocks (both fields)
    int width = 0;     // after cropping
    int height = 0;
    bool progressive = true;  // frame_mbs_only_flag
    double framerate = 0;     // from the VUI's timing, 0 when absent
    int64_t hrdbitrate = 0;   // bit/s from the first NAL HRD entry, 0 when absent
    int64_t hrdcpb = 0;       // bits
};

// Parses one SPS NAL unit (from its header byte on, emulation prevention bytes included).
std::optional<H264Sps> ParseH264Sps(const uint8_t* nal, size_t size);

// Adds what the console refuses in this SPS to report.
void CheckH264Sps(const H264Sps& sps, CheckReport& report);

// A frame rate the console plays (23.976, 24, 25, 29.97, 30, 50, 59.94, 60).
bool IsConsoleFrameRate(double fps);

}  // namespace korvane
