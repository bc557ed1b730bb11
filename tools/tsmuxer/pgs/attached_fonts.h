#pragma once

// The fonts a Matroska file carries as attachments, which its ASS and SSA subtitles are made
// to be drawn with.

#include <string>
#include <vector>

namespace tsmuxer {

struct AttachedFont {
    std::string name;  // the attachment's file name
    std::string data;  // the font file's bytes
};

// Every attachment of the file at path that is a font (TrueType, OpenType or a collection of
// them, known by its first bytes). None when the file cannot be read or is not a container
// with attachments: drawing goes on with the installed fonts.
std::vector<AttachedFont> AttachedFonts(const std::string& path);

}  // namespace tsmuxer
