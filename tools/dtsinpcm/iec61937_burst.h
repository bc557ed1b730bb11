#pragma once

// IEC 61937 data bursts: compressed audio carried in a 16-bit stereo PCM stream, so that a
// receiver on a digital audio link decodes it. DTS frames follow IEC 61937-5.
//
// One burst fills one repetition period of the PCM stream, as many stereo sample frames as the
// DTS frame has samples, and starts with four 16-bit words (IEC 61937-1, 6.1):
//
//   Pa = F872h, Pb = 4E1Fh      sync preamble
//   Pc = burst-info             bits 0-4 data type (11, 12, 13: DTS type I, II, III for 512,
//                               1024, 2048 samples), bits 5-15 zero here
//   Pd = length-code            payload length in bits
//
// then the payload (the DTS frame as 16-bit words) and zero stuffing to the end of the period.
// Every word is one 16-bit PCM sample, so in a little-endian WAV file each word is stored
// low byte first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::tools {

inline constexpr uint16_t kIecPa = 0xF872;
inline constexpr uint16_t kIecPb = 0x4E1F;

// The IEC 61937-5 data type for a DTS frame of that many samples; 0 for none.
int DtsBurstType(int samples);

// Appends the burst of one DTS core frame to out (little-endian PCM bytes). frame holds the
// frame as it was read; bigEndian tells its word order. Returns false when the frame does not
// fit its repetition period.
//
// A frame that fills its period exactly (a 1536 kbit/s stream of 2048-byte frames) leaves no
// room for a preamble; it goes out bare, as the raw DTS words that receivers also recognise.
bool AppendDtsBurst(const uint8_t* frame, size_t frameBytes, int samples, bool bigEndian,
                    std::vector<uint8_t>& out);

}  // namespace korvane::tools
