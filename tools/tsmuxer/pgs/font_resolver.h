#pragma once

// Which installed font draws a text track. Faces the Windows world takes for granted are served
// by free look-alikes when the original is not installed:
//   Arial -> Liberation Sans, SimHei -> WenQuanYi Zen Hei, DFKai-SB -> AR PL UKai TW.

#include <string>

namespace tsmuxer {

struct ResolvedFont {
    std::string family;  // the family name to draw with
    std::string file;    // set when the font was named by its file (read, not installed)
};

// The stand-in family for a face, or "" when it has none.
std::string StandInFace(const std::string& face);

// A name holding "/" is a font file: it must be readable by FreeType and gives its own family.
// Otherwise the face itself when fontconfig lists that family, else its stand-in when that is
// listed. Anything else throws MuxError naming the face (and its stand-in).
ResolvedFont ResolveFont(const std::string& name);

}  // namespace tsmuxer
