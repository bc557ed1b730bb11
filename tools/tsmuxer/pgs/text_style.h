#pragma once

// How a text track is drawn: the attributes of its "S_TEXT/UTF8" line in the mux description,
//   S_TEXT/UTF8, "film.srt",font-name="Arial",font-size=60,font-color=0x00FFFFFF,font-charset=1,
//   bottom-offset=32,font-border=1,text-align=center,video-width=1920,video-height=1080,fps=23.976
// Attributes that belong to the line rather than to the drawing (track, lang, timeshift) are left
// to the caller.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tsmuxer {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    std::string fontName = "Arial";   // a face name, or the path of a font file
    int fontSize = 60;                // pixels of line height in the video frame
    uint32_t fontColor = 0x00FFFFFF;  // 0xTTRRGGBB, TT = transparency (0 opaque), as in ASS
    int fontCharset = 1;              // the ASS style's Encoding
    int bottomOffset = 32;            // pixels between the text's lowest line and the frame bottom
    int fontBorder = 1;               // outline width in pixels, black
    TextAlign textAlign = TextAlign::Center;
    int videoWidth = 1920;
    int videoHeight = 1080;
    int fpsNum = 24000;  // frame rate as a fraction; display times snap to its frames
    int fpsDen = 1001;
    // The header of an ASS or SSA script (ass_script.h) whose cues the track draws: its styles
    // then stand for the ones above, which serve only as the default font. Empty for SRT.
    std::string assHeader;
    // A Matroska file whose attached fonts the script's styles may name ("fonts-from"); "" for
    // the installed fonts only.
    std::string fontsFrom;

    // One frame on the 90 kHz clock (rounded).
    int64_t frameDuration() const;
};

// From attribute name to value, values without their double quotes. Names not about drawing
// ("track", "lang", "timeshift") are skipped; unknown names are added to `warnings`. A bad value
// throws MuxError naming the attribute and what it expects.
TextStyle ParseTextStyle(const std::map<std::string, std::string>& attributes,
                         std::vector<std::string>* warnings = nullptr);

// The same from the line's comma-separated pieces after the path ("font-size=60",
// "font-name=\"Arial\"", ...); a piece without "=" throws MuxError.
TextStyle ParseTextStyleFields(const std::vector<std::string>& fields,
                               std::vector<std::string>* warnings = nullptr);

}  // namespace tsmuxer
