#pragma once

// Draws subtitle cues into a bitmap the size of their pixels, with libass (fonts through
// fontconfig, complex shaping and bidirectional text through HarfBuzz and FriBidi) in the frame
// of the video the track belongs to.

#include <cstdint>
#include <string>
#include <vector>

#include "srt_reader.h"
#include "text_style.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

namespace tsmuxer {

// A picture in the video frame: its place and straight (not premultiplied) RGBA pixels.
struct RgbaBitmap {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, rows top down

    bool empty() const { return width == 0 || height == 0; }
};

// Where glyphs missing from the chosen face come from: any installed font that has them, or
// nowhere (the face's own "missing glyph" box), which only a look at the face alone needs.
enum class GlyphFallback { System, None };

// The SRT tags <i> <b> <u> <s> <font color> as ASS override tags, line breaks as \N; other
// tags are dropped.
std::string SrtToAss(const std::string& srtText);

class TextRenderer {
  public:
    // Throws MuxError when the face cannot be resolved (font_resolver.h) or libass fails.
    explicit TextRenderer(const TextStyle& style, GlyphFallback fallback = GlyphFallback::System);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The cues shown together at one moment, later cues stacked above earlier ones as libass
    // places colliding events; cropped to the pixels that are not fully transparent.
    RgbaBitmap render(const std::vector<const SubtitleCue*>& cues);

    const std::string& family() const { return family_; }

  private:
    TextStyle style_;
    std::string family_;
    ass_library* library_ = nullptr;
    ass_renderer* renderer_ = nullptr;
    ass_track* track_ = nullptr;
};

}  // namespace tsmuxer
