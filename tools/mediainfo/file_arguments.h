#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::mediainfo {

// How a file named on the command line is handed to Debian's mediainfo, which cannot take every
// name a Linux file may have: it turns a name into text through the locale and reports nothing
// (exit 0) when that fails, as it does for bytes that are not UTF-8, and it reads a relative
// "-film.mkv" as an option.
struct FileArgument {
    std::string given;    // as the caller named it
    std::string passed;   // what mediainfo gets: the name itself, "./-film.mkv" or a /proc path
    int descriptor = -1;  // open on the file while `passed` is a /proc path, else -1
};

// Chooses what to pass for one existing file; a name that is not UTF-8 is opened and passed as
// /proc/<this process>/fd/<n>, which mediainfo (our child) can open under an ASCII name.
// `error` is set, and `passed` left empty, when the file cannot be opened.
FileArgument PassFile(const std::string& given, std::string& error);

// The report as if mediainfo had read the files under their own names: in the section of each
// file passed as a /proc path, "Complete name", "Folder name", "File name extension" and
// "File name" give the real name again, and the "FileExtension_Invalid" that the number-named
// path caused is left out.
std::string RestoreFileNames(std::string_view report, const std::vector<FileArgument>& files);

}  // namespace korvane::mediainfo
