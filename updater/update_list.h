#pragma once

// The update list "files.lst": its line ends, its markers, its entry lines and the comparison
// with the copy stored by the last complete update.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view kListBegin = "!begin korvane update file";
inline constexpr std::string_view kListEnd = "!end korvane update file";
// The newest list version this updater understands; a higher one needs a new installation.
inline constexpr double kListVersion = 1;

// One entry line: "file|path|size|md5", "dir|path" or "ver|text|number". Fields after the
// fourth are ignored; a missing field reads as field 1 (the rule of GetDelimitedField).
struct UpdateEntry {
    std::string linetype;
    std::string filename;
    std::string filesize;
    std::string filemd5;
};

// Every line end (CR LF, LF or CR) becomes CR LF; runs of up to four line ends become one; one
// line end at the very end is dropped. An empty text stays empty.
std::string NormaliseUpdateList(const std::string& text);
// The normalised list starts with the begin marker and ends with the end marker.
bool HasListMarkers(const std::string& text);
// The text split at CR LF pairs (a text without any is one line).
std::vector<std::string> SplitCrLf(const std::string& text);
// The entry on a line: not empty, not a comment ("#") or marker ("!"), and of type "file", "dir"
// or "ver"; nothing for any other line.
std::optional<UpdateEntry> EntryOf(const std::string& line);
// False when the stored list holds the same entry (fields 1 to 4, case counts); true otherwise,
// so that a missing stored list makes every entry need updating.
bool shouldupdatefile(const std::string& filelist, const UpdateEntry& entry);

}  // namespace korvane
