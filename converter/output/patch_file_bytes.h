#pragma once

#include <string>

namespace korvane {

// Marks a split part with LPCM audio for the console: 00 00 B0 11 over the first PAT's pointer
// field, table id and section length, FF FF FF FF further into that packet's stuffing. In a
// 192-byte M2TS file every packet is preceded by a 4-byte arrival time stamp, so the same
// bytes go 4 bytes later, to the same places of the first packet. False when the file cannot
// be opened for writing.
bool PatchFileBytes(const std::string& path);

}  // namespace korvane
