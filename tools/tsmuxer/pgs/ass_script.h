#pragma once

// An ASS or SSA script as a text track: its header (script info, styles, the events' format),
// which the renderer loads as it is, and its dialogue lines as cues, so that every event is
// drawn with its own style, position, colour and font.

#include <string>
#include <vector>

#include "srt_reader.h"

namespace tsmuxer {

struct AssScript {
    std::string header;  // everything but the dialogue lines, ending with the events' format
    // One per "Dialogue:" line; text is the line without its start and end times, e.g.
    // "0,Top,,0,0,0,,Red at the top" ("Marked=0,..." for SSA).
    std::vector<SubtitleCue> cues;
};

// True when the text (after a UTF-8 byte-order mark) opens with "[Script Info]".
bool LooksLikeAssScript(const std::string& text);

// Lines with times that cannot be read, or that end before they start, are skipped.
AssScript ReadAssScript(const std::string& text);

// The file at path when it is a script; an empty script (no header) otherwise.
AssScript ReadAssFile(const std::string& path);

// The dialogue line libass is given for a cue of a script, shown from 0 to 9 hours.
std::string AssDialogueLine(const SubtitleCue& cue);

}  // namespace tsmuxer
