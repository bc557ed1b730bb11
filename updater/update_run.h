#pragma once

// loader's one run: start korvane when started by hand, fetch the update list, download what
// changed under ".new" names, swap it in, store the list, tell the user. Every path through the
// run ends the program.

#include <string>

namespace korvane {

class UpdateDialogs;

// Settings of the updater, read from korvane's settings store ([config]).
struct UpdaterSettings {
    std::string autoupdate;    // "autoupdate": "0" asks before updating
    std::string updatebase;    // "updatebase": the update folder's HTTPS address
    std::string homepage;      // "homepage": the maker's web site, named when korvane is missing
    std::string downloadpage;  // "downloadpage": where a new installation is found

    static UpdaterSettings Load();
};

inline constexpr const char* kDefaultUpdateBase = "https://korvane.org/korvane/update/";
inline constexpr const char* kDefaultHomePage = "https://korvane.org/";
inline constexpr const char* kDefaultDownloadPage = "https://korvane.org/download";

// folder: the program folder; unloop: loader was started by korvane ("-unloop").
void runupdate(const std::string& folder, bool unloop, UpdateDialogs& dialogs);

}  // namespace korvane
