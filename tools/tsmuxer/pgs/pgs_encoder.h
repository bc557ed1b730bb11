#pragma once

// Subtitle cues to PGS display sets in presentation order. The times at which the picture
// changes (every cue's start and end, snapped to the video's frames) cut the track into spans;
// each span that shows text gets a display set drawn from the cues active in it, each span that
// shows none after one that did gets a clearing set. Cues are drawn as their sets are asked for,
// so a long film never holds more than two pictures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pgs_segments.h"
#include "srt_reader.h"
#include "text_renderer.h"
#include "text_style.h"

namespace tsmuxer {

class PgsEncoder {
  public:
    // Throws MuxError when the font cannot be used (see TextRenderer).
    PgsEncoder(std::vector<SubtitleCue> cues, const TextStyle& style,
               GlyphFallback fallback = GlyphFallback::System);

    // The next display set; false after the last.
    bool next(DisplaySet& set);

    const TextStyle& style() const { return style_; }

  private:
    struct Shown {
        IndexedBitmap object;
        PgsWindow window;
    };
    int64_t snap(int64_t time) const;
    int64_t snapUp(int64_t time) const;
    // The picture at change point `index_` (advancing it); nullopt when it shows no text or
    // does not differ from the span before.
    std::optional<Shown> pictureAtNextPoint(bool& changed);
    DisplaySet show(int64_t time, const Shown& shown);
    DisplaySet clear(int64_t time);

    TextStyle style_;
    PgsVideo video_;
    TextRenderer renderer_;
    std::vector<SubtitleCue> cues_;  // times snapped to frames
    std::vector<int64_t> points_;
    size_t index_ = 0;
    std::vector<size_t> lastActive_;
    bool showing_ = false;
    PgsWindow window_;
    int64_t lastPts_ = 0;
    uint16_t compositionNumber_ = 0;
    std::optional<DisplaySet> pending_;
};

}  // namespace tsmuxer
