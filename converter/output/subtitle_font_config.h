#pragma once

// The fonts an MKV carries, taken out by the subtitle preparation into the job's fonts folder,
// made visible to the encoder's subtitle renderer (libass): a fontconfig file of the job's own,
// in that folder, that reads the system's configuration and adds the folder, handed to the
// encoder through FONTCONFIG_FILE.

#include <string>
#include <vector>

namespace korvane {

// The job's fonts folder: {workdir}/{fileprefix}{suffix}, as the subtitle preparation names it.
inline constexpr char kSubtitleFontsSuffix[] = ".fonts";

// The configuration that includes systemconfig (the file fontconfig reads by default) and adds
// the folder the file lies in. "" when systemconfig is no absolute UTF-8 path: the text must be
// well-formed XML, and a configuration without the system's fonts would draw no subtitles.
std::string SubtitleFontConfigText(const std::string& systemconfig);

// Writes that configuration into the fonts folder when the folder holds a font; its absolute
// path, or "" (no folder, no font, nothing written): the encoder then draws with the installed
// fonts.
std::string WriteSubtitleFontConfig(const std::string& fontfolder);

// The command run with FONTCONFIG_FILE naming config, through env; the command as it is when
// config is "" or its program's path holds a '=', which env would take for a setting.
std::vector<std::string> WithFontConfig(const std::vector<std::string>& command,
                                        const std::string& config);

}  // namespace korvane
