/*
 * Moves the channels of six-channel PCM into WAV order: WavSourcePositions gives the map, and
 * ReorderToWav applies it to each 12-byte sample frame.
 */
#include "channel_order.h"

#include <cstring>

namespace korvane::tools {

std::array<int, 6> WavSourcePositions(ChannelOrder from) {
    if (from == ChannelOrder::kHdmv) {
        // LFE comes last in the input, so WAV position 3 takes input 5, and positions 4 and 5 take
        // inputs 3 and 4.
        return {0, 1, 2, 5, 3, 4};
    }
    return {0, 1, 2, 3, 4, 5};
}

void ReorderToWav(uint8_t* samples, size_t frames, ChannelOrder from) {
    if (from == ChannelOrder::kWav) {
        return;
    }
    const std::array<int, 6> source = WavSourcePositions(from);
    // The samples are overwritten in place, so this copy keeps the channels that are still to be
    // read.
    uint8_t frame[12];
    for (size_t i = 0; i < frames; ++i, samples += 12) {
        std::memcpy(frame, samples, 12);
        for (int ch = 0; ch < 6; ++ch) {
            samples[ch * 2] = frame[source[ch] * 2];
            samples[ch * 2 + 1] = frame[source[ch] * 2 + 1];
        }
    }
}

}  // namespace korvane::tools
