#pragma once

// Channel orders of six-channel PCM, and the move from one to the other.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::tools {

enum class ChannelOrder {
    // L R C LFE Ls Rs: the WAV order (WAVEFORMATEXTENSIBLE speaker-mask order).
    kWav,
    // L R C Ls Rs LFE: the channel assignment of Blu-ray (HDMV) LPCM 3/2+LFE. The converter's
    // decoder delivers this order for six channels, through its
    // "channels=6:6:0:0:1:1:3:2:5:3:4:4:2:5"
    // audio filter.
    kHdmv,
};

// For each WAV position, the input position that feeds it.
std::array<int, 6> WavSourcePositions(ChannelOrder from);

// Rewrites whole six-channel 16-bit sample frames in place into WAV order.
void ReorderToWav(uint8_t* samples, size_t frames, ChannelOrder from);

}  // namespace korvane::tools
