#pragma once

// The muxer's own parsers fed with arbitrary bytes: the mux description, the Matroska Tracks
// reader behind the listing and the track numbers, and the WAV reader behind LPCM. Each returns
// normally on input it refuses with a MuxError (the expected way to fail); anything else, an
// exception of another type, a crash or undefined behaviour, is a fault. Shared by the
// libFuzzer programs (ASan/UBSan build) and the corpus replay of the normal tests.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsmuxer_fuzz {

void FuzzDescription(const uint8_t* data, size_t size);
void FuzzMkvTracks(const uint8_t* data, size_t size);
void FuzzWav(const uint8_t* data, size_t size);

// Runs the target named "description", "mkv_tracks" or "wav"; false for an unknown name.
bool RunTarget(const std::string& name, const uint8_t* data, size_t size);

}  // namespace tsmuxer_fuzz
