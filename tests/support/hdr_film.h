#pragma once

// The suite's HDR films: an SDR picture of ffmpeg's lavfi sources graded into HDR, encoded as
// HDR films come (10-bit HEVC tagged BT.2020), so that a tone-mapped output can be held
// against the SDR picture itself.

#include <string>
#include <vector>

namespace korvane::test {

// Appended to a lavfi picture: its light carried into BT.2020 with `transfer` ("smpte2084" for
// PQ, "arib-std-b67" for HLG, "bt709" for BT.2020 colours without HDR) with SDR white at
// 100 cd/m2, as a grading would, in 10 bits.
inline std::string HdrGrading(const std::string& transfer) {
    return ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,"
           "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt2020:t=" +
           transfer + ":m=bt2020nc:r=tv:npl=100,format=yuv420p10le";
}

// ffmpeg's video encoder options for the graded picture: HEVC tagged with BT.2020 colours and
// the transfer.
inline std::vector<std::string> HdrEncoding(const std::string& transfer) {
    return {"-c:v",         "libx265",         "-preset",          "ultrafast",
            "-x265-params", "log-level=error", "-color_primaries", "bt2020",
            "-color_trc",   transfer,          "-colorspace",      "bt2020nc"};
}

}  // namespace korvane::test
