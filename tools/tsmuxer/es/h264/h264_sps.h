#pragma once

// Sequence parameter set (ITU-T H.264, 7.3.2.1.1) with its VUI (Annex E.1.1): the fields the
// multiplexer reads, and a rewrite that changes level_idc and adds HRD parameters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/h264_sps_reader.h"

namespace tsmuxer {

// The fields of an SPS and its VUI, read by the reader shared with the output check.
using HrdParams = korvane::H264Hrd;
using Vui = korvane::H264Vui;
using Sps = korvane::H264SpsFields;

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
