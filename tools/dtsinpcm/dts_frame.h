#pragma once

// DTS Coherent Acoustics core frames (ETSI TS 102 114) as they arrive on standard input.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane::tools {

enum class DtsSync {
    kNone,
    kCore16Be,   // 7F FE 80 01: 16-bit words, big-endian (what Matroska files carry)
    kCore16Le,   // FE 7F 01 80: 16-bit words, little-endian
    kCore14,     // the 14-bit forms of DTS CDs, either byte order
    kSubstream,  // 64 58 20 25: a DTS-HD extension substream following a core frame
};

// Which sync word starts at data (needs 6 bytes; the 14-bit words are told apart by the two
// bytes after the sync, TS 102 114 5.3.1).
DtsSync SyncAt(const uint8_t* data, size_t size);

struct DtsCoreHeader {
    int frameBytes = 0;  // FSIZE + 1
    int samples = 0;     // PCM samples per channel: (NBLKS + 1) * 32
    int sampleRate = 0;  // from SFREQ; 0 for a value the standard leaves unused
};

// Reads the core header at data (a 16-bit sync, at least 16 bytes). Empty when the fields lie
// outside what TS 102 114 5.3.1 allows (FSIZE below 95, NBLKS below 5), which marks a false
// sync inside other data.
std::optional<DtsCoreHeader> ParseCoreHeader(const uint8_t* data, size_t size, DtsSync sync);

// Bytes of the DTS-HD extension substream at data (needs 12 bytes), from its header
// (TS 102 114 7.4.1: nuExtSSFsize + 1).
size_t SubstreamBytes(const uint8_t* data, size_t size);

}  // namespace korvane::tools
