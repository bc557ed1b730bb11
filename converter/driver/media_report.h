#pragma once

#include <cstdint>
#include <string>

#include "converter/job/job_state.h"

namespace korvane {

// What the media report tells beyond the job working state; the transcode decision reads it
// after the parse. Starts default-constructed for every job.
struct ReportFacts {
    std::string writinglibrary;    // of the first video that names an x264 library, lower case
    std::string encodingsettings;  // of the first video that has them, lower case
    int32_t mindur = 0;            // shortest positive video or audio duration, milliseconds
    std::string audiolang;         // the chosen audio language, "und" when the block had none
    // Of the first video, lower case, for the console's video rules: "Format profile",
    // "Bit depth", "Chroma subsampling", "Transfer characteristics", "Color primaries".
    std::string profile;
    std::string bitdepth;
    std::string chroma;
    std::string transfer;
    std::string primaries;
    bool videoseen = false;  // the first video section has ended
};

// The job's stream wishes, lower case: column 4 (Subtitles) and column 5 (Language). Whether an
// external subtitle file is in use is read from the job's `srtfile`.
struct StreamPrefs {
    std::string sublang;
    std::string audlang;
};

// Parses mediainfo's full report (NUL characters already removed) into the job: duration,
// overall bit rate, reference frames, original frame rate, and every complete stream block
// offered in report order to the stream choice. Keys are read from the first 33 columns and
// values from column 36 on; any line of 35 characters or fewer ends the current block.
void ParseMediaReport(const std::string& report, const StreamPrefs& prefs, JobState& job,
                      ReportFacts& facts);

// Why the media analyser gave no report, in words for the user: the first line it wrote on
// its standard error (the adapter names the file and the reason there) when there is one, else
// what its end tells. died: ended by a signal nobody sent, with code 128 + that signal.
std::string AnalyserFailure(int code, bool died, const std::string& complaint);

}  // namespace korvane
