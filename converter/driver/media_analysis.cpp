// Media analysis of MKV sources: the media report, the stream choice, the checks and the
// transcode decision; then the outcome every source shares.

#include <iostream>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/media_report.h"
#include "converter/driver/transcode_decision.h"
#include "converter/driver/worker.h"
#include "converter/output/source_chapters.h"

namespace korvane {

bool Form1::analysemedia() {
    const int code = ExecuteDos({appdir + "/mediainfo", "-f", thefilename}, false);
    if (code == 0) {
        useretval = true;
    }
    if (stopped()) {
        return false;
    }
    const std::string report = readrunlog(true);
    if (report.empty() || toolfailed()) {
        // The status stays the one every front end knows; the reason goes to the log.
        const bool died = toolfailed();
        std::string complaint;
        if (!died && code != 0) {
            // The report comes on standard output and the reason on standard error, which the
            // first run did not keep: a second run keeps only the reason.
            ExecuteDos({appdir + "/mediainfo", "-f", thefilename}, true);
            if (stopped()) {
                return false;
            }
            complaint = readrunlog(true);
        }
        std::cerr << "korvane: " << fullfilename << ": " << AnalyserFailure(code, died, complaint)
                  << "\n";
        failjob("Error getting media info!");
        return false;
    }
    StreamPrefs prefs;
    prefs.sublang = ToLower(column(colSubtitles));
    prefs.audlang = ToLower(column(colLanguage));
    ReportFacts facts;
    ParseMediaReport(report, prefs, *this, facts);
    // The film's own chapters, for the chapter marks of the AVCHD outputs.
    chapters = ChaptersFromReport(report);

    DecisionInputs inputs;
    inputs.sublang = prefs.sublang;
    inputs.alwaysencodesubs = column(colAlwaysEncodeSubs);
    inputs.outputtype = column(colOutputType);
    if (const std::string problem = CheckStreams(*this, inputs, facts); !problem.empty()) {
        failjob(problem);
        return false;
    }

    ExecuteDos({appdir + "/tsmuxer", thefilename}, false);
    if (stopped()) {
        return false;
    }
    const std::string listing = readrunlog(true);
    if (listing.empty()) {
        failjob("Error verifying mkv file!");
        return false;
    }
    tracklist_ = ListedTracks(listing);

    if (const std::string problem = DecideTranscode(*this, facts, fpsopts_); !problem.empty()) {
        failjob(problem);
        return false;
    }
    return true;
}

bool Form1::decideoutcome() {
    const std::string text = TranscodeColumn(*this);
    window_.queue().setColumn(listkey, colTranscode, text);
    // Copying needs the source's size at the destination; re-encoding twice that in the
    // work folder.
    const double size = BigFileSize(thefilename);
    const bool copied = nompeg2;
    if (!roomfor(copied ? destfilename : workdir, copied ? size : 2 * size)) {
        return false;
    }
    useaudioext = audiotype;
    return true;
}

}  // namespace korvane
