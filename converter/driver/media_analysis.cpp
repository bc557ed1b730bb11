// Media analysis of MKV sources: the media report, the stream choice, the checks and the
// transcode decision; then the outcome every source shares.

#include <iostream>

#include "common/external_tools.h"
#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/bitmap_subtitles.h"
#include "converter/driver/media_report.h"
#include "converter/driver/source_chapters.h"
#include "converter/driver/source_timing.h"
#include "converter/driver/transcode_decision.h"
#include "converter/job/side_run.h"
#include "converter/job/worker.h"

namespace korvane {

bool analysemedia(Form1& job, AnalysisFacts& analysis) {
    // The muxer's stream listing does not depend on the report: it runs beside it.
    SideRun listed(job, {job.appdir + "/tsmuxer", job.thefilename}, ".list.txt");
    // Nor do the packet times, which tell what the streams really last.
    SideRun timed(job, TimingProbeCommand("/usr/bin/ffprobe", job.thefilename), ".timing.txt");
    const int code = job.ExecuteDos({job.appdir + "/mediainfo", "-f", job.thefilename}, false);
    if (code == 0) {
        job.useretval = true;
    }
    if (job.stopped()) {
        return false;
    }
    const std::string report = job.readrunlog(true);
    if (report.empty() || job.toolfailed()) {
        // The status stays the one every front end knows; the reason goes to the log.
        const bool died = job.toolfailed();
        std::string complaint;
        if (!died && code != 0) {
            // The report comes on standard output and the reason on standard error, which the
            // first run did not keep: a second run keeps only the reason.
            job.ExecuteDos({job.appdir + "/mediainfo", "-f", job.thefilename}, true);
            if (job.stopped()) {
                return false;
            }
            complaint = job.readrunlog(true);
        }
        const std::string missing = ExternalToolProblemAt(job.appdir + "/mediainfo");
        job.failjob("Error getting media info!", !missing.empty() ? missing
                                                 : job.toolstalled()
                                                     ? "the media analyser stopped responding"
                                                     : AnalyserFailure(code, died, complaint));
        return false;
    }
    StreamPrefs prefs;
    prefs.sublang = ToLower(job.column(colSubtitles));
    prefs.audlang = ToLower(job.column(colLanguage));
    ReportFacts facts;
    ParseMediaReport(report, prefs, job, facts);
    analysis.sourcechannels = job.audchannels;  // before the checks limit it to 5.1
    // The film's own chapters, for the chapter marks of the AVCHD outputs.
    job.chapters = ChaptersFromReport(report);

    DecisionInputs inputs;
    inputs.sublang = prefs.sublang;
    inputs.alwaysencodesubs = job.column(colAlwaysEncodeSubs);
    inputs.outputtype = job.column(colOutputType);
    if (const std::string warning = SetAsideBitmapSubtitles(job, inputs, facts); !warning.empty()) {
        job.warn(warning);
        job.failerr = true;
    }
    if (const std::string problem = CheckStreams(job, inputs, facts); !problem.empty()) {
        job.failjob(problem);
        return false;
    }

    const std::string listing = listed.finish();
    if (job.stopped()) {
        return false;
    }
    if (listing.empty() || listed.stalled()) {
        job.failjob("Error verifying mkv file!",
                    listed.stalled() ? "the stream listing stopped responding" : listed.reason());
        return false;
    }
    analysis.tracklist = ListedTracks(listing);

    const std::string times = timed.finish();
    if (job.stopped()) {
        return false;
    }
    if (timed.stalled() || timed.failed() || times.empty()) {
        // Without the times the report's rate stands, and lengths go unchecked.
        job.warn("the source's packet times could not be read: " +
                 (timed.stalled()           ? std::string("the probe stopped responding")
                  : !timed.reason().empty() ? timed.reason()
                                            : std::string("the probe printed nothing")));
        job.failerr = true;
    } else if (const std::string cut = ApplySourceTiming(job, ReadFileTiming(times));
               !cut.empty()) {
        job.warn(cut);
        job.failerr = true;
    }

    if (const std::string problem = DecideTranscode(job, facts, analysis.fpsopts);
        !problem.empty()) {
        job.failjob(problem);
        return false;
    }
    if (const std::string problem = ApplyConsoleVideoRules(
            job,
            ReportedVideo(job, facts,
                          job.column(colOutputType) == "1" || job.column(colOutputType) == "2"));
        !problem.empty()) {
        job.failjob(problem);
        return false;
    }
    return true;
}

bool decideoutcome(Form1& job) {
    NameTranscodeReason(job);
    const std::string text = TranscodeColumn(job);
    job.window().queue().setColumn(job.listkey, colTranscode, text);
    // Copying needs the source's size at the destination; re-encoding twice that in the
    // work folder.
    const double size = BigFileSize(job.thefilename);
    const bool copied = job.nompeg2;
    if (!job.roomfor(copied ? job.destfilename : job.workdir, copied ? size : 2 * size)) {
        return false;
    }
    job.useaudioext = job.audiotype;
    return true;
}

}  // namespace korvane
