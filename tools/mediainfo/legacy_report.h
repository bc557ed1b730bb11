#pragma once

#include <string>
#include <string_view>

namespace korvane::mediainfo {

// The "--Language=..." argument for mediainfo that fixes the width of the name column at 32
// characters and prints every field that the converter reads under the name it looks for,
// whatever today's English name of that field is. mediainfo keeps its English names for all
// other fields.
std::string LegacyNamesArgument();

// A text report of mediainfo in the layout the converter parses: every property line is the
// name (at most 32 characters, padded to 32), " : " and the value, so that the name lies in the
// first 33 columns and the value starts at column 36. Section titles and blank lines stay as
// they are. Besides the layout:
//   - the first "Language" of a section is an ISO 639-2 bibliographic code ("ger");
//   - in a Matroska file the first "Codec ID" of a stream is the codec id as the file stores it
//     ("A_AAC", where mediainfo says "A_AAC-2"; "V_MS/VFW/FOURCC" for "V_MS/VFW/FOURCC / XVID");
//   - properties without a value are left out, and a value that runs over several lines is
//     joined with " / ", because the converter takes any short line for the end of a section.
std::string RenderLegacyReport(std::string_view report);

}  // namespace korvane::mediainfo
