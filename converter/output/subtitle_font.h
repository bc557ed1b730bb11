#pragma once

#include <string>

namespace korvane {

// The face the text track of the AVCHD outputs is drawn with, for the subtitle language code
// of the job (column 4): "SimHei", else "DFKai-SB" for Chinese when the machine has that face
// or its stand-in, "Arial" otherwise.
std::string SubtitleFontFace(const std::string& language);

// True when fontconfig finds the family (or the family it stands in for) on this machine.
bool FontFamilyExists(const std::string& family);

}  // namespace korvane
