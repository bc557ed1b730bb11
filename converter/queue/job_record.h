#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "converter/queue/job_queue.h"

namespace korvane {

// The settings a job takes a copy of when it is queued: the Configuration page's list
// positions and boxes, the temp folder and the destination folder as texts. The window fills it
// from its controls, the batch mode from the settings store; both turn it into the same
// columns.
struct JobSettings {
    int audlang = 109;  // position in the language list
    int splitsize = 0;
    int transcode = 0;
    int sublang = 0;  // 0 is "None", then the language list from 1
    int newfileext = 0;
    int vcodec = 0;
    int outputtype = 0;
    bool usem2ts = false;
    bool usepcm = false;
    bool use448 = false;
    bool subalways = false;
    bool subsrt = false;
    bool overscan = false;
    bool largesubs = false;
    bool repairac3 = false;
    bool nodtsinpcm = false;
    std::string tempdir;  // the temp folder field
    std::string destdir;  // filedest / dirdest: both always hold the same folder
};

using JobColumns = std::array<std::string, kJobColumns>;

// How a stored text becomes a list position or a box value: read as a number and rounded to a
// whole one. A text that is no number, or a value the control has no entry for, gives the
// fallback (the key's default), so a damaged store cannot leave a list without a choice.
int StoredListPosition(std::string_view text, int entries, int fallback);
bool StoredBox(std::string_view text, bool fallback);

// Reads every job setting through a getter of stored texts (the settings store's get, which
// already answers the defaults of missing keys).
JobSettings JobSettingsFromStore(const std::function<std::string(std::string_view key)>& get);

// Column 4: "None" at position 0, else the code of the chosen entry ("ENG").
std::string sublangcode(const JobSettings& settings);
// Column 5: the code of the audio language entry.
std::string audlangcode(const JobSettings& settings);
// The three characters before the entry's last one: "English (ENG)" gives "ENG".
std::string LanguageCodeOf(std::string_view entry);

// The 26 texts of a job queued from the Add File page (File mode).
JobColumns FileJobColumns(const std::string& FileName, const JobSettings& settings,
                          bool deletefile);
// The 26 texts of a job found by a folder scan (Directory mode); sourceDir is the top folder of
// the scan.
JobColumns DirectoryJobColumns(const std::string& fullPath, const JobSettings& settings,
                               bool skipexisting, bool deletedir, const std::string& sourceDir);

// Appends one File-mode job; the key it got, or nothing once the run's keys are used up.
std::optional<std::string> doaddfile(JobQueue& queue, const std::string& FileName,
                                     const JobSettings& settings, bool deletefile);

}  // namespace korvane
