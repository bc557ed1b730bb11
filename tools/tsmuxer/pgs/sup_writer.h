#pragma once

// The .sup file: the PGS segments of a stream one after another, each behind a 10-byte header
//   "PG", PTS 32, DTS 32 (90 kHz), then the segment (type 8, length 16, payload).
// FFmpeg ("-f sup") and most subtitle tools read it; the multiplexer writes one to show what a
// text track looks like without a whole mux.

#include <string>
#include <vector>

#include "pgs_encoder.h"

namespace tsmuxer {

std::vector<uint8_t> SupSegmentBytes(const PgsSegment& segment);

// Draws the cues and writes them to `path` (first to "path.part", renamed when complete, so a
// failure leaves no partial file). Returns the number of display sets. Throws MuxError.
size_t WriteSupFile(std::vector<SubtitleCue> cues, const TextStyle& style, const std::string& path,
                    GlyphFallback fallback = GlyphFallback::System);

}  // namespace tsmuxer
