// Source preparation: the source check, RAR archives and TS recordings.

#include <algorithm>
#include <iostream>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/printable_text.h"
#include "common/segment_set.h"
#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/source_listings.h"
#include "converter/driver/transcode_decision.h"
#include "converter/job/worker.h"

namespace korvane {

bool checksource(Form1& job) {
    if (!FileExists(job.thefilename)) {
        job.EndJob("Source File does not exist");
        return false;
    }
    // Leftovers of an earlier attempt go first; an earlier output stays until a new one is
    // complete.
    job.CleanTempFiles(true);
    return true;
}

// Lists the archive, extracts its first MKV into the work directory and makes that file the job's
// source. False means the caller must not go on: the job was stopped, or a step here did not
// succeed.
bool unrarsource(Form1& job) {
    job.ExecuteDos({job.appdir + "/unrar", "lt", job.thefilename}, false);
    if (job.stopped()) {
        return false;
    }
    const std::optional<RarMember> member = FindMkvInRarListing(job.readrunlog(false));
    if (!member) {
        job.failjob("Cannot find any MKV file inside rar.");
        return false;
    }
    job.unrarfilesize = member->size;
    // The member may sit in a folder of the archive, but unrar's "e" command drops paths, so the
    // file lands directly in the work directory under its bare name.
    job.unrarfilename = FileNameOf(member->name);
    // The listing reader ends the name at ".mkv", so cutting four characters always removes just
    // the extension: "disc/film.mkv" names the output "film" plus the muxer's extension.
    if (!job.nameoutput(job.column(colDestDir) + "/" +
                        job.unrarfilename.substr(0, job.unrarfilename.size() - 4) + "." +
                        job.muxfileext)) {
        return false;
    }

    const std::string extracted = job.workdir + "/" + job.unrarfilename;
    // A file left under this name would make unrar ask about overwriting, and could pass for the
    // new one in the check below.
    RemoveFile(extracted);
    if (!job.roomfor(job.workdir, job.unrarfilesize)) {
        return false;
    }
    job.setstatus("Unraring");
    if (job.stopped()) {
        return false;
    }
    job.startprogress(Monitor::rarprogress);
    // Takes the full path from the listing, not the bare name, so that the member is found inside
    // its folder.
    job.ExecuteDos({job.appdir + "/unrar", "e", "-dh", job.thefilename, member->name, job.workdir},
                   false);
    job.endprogress(Monitor::rarprogress);
    if (job.stopped()) {
        return false;
    }
    // The listed unpacked size must match exactly, which also catches a file cut short without an
    // error from the tool.
    if (job.toolfailed() || !FileExists(extracted) || BigFileSize(extracted) != job.unrarfilesize) {
        job.failjob("Unable to extract rar file. (Corrupted?)");
        return false;
    }
    job.thefilename = extracted;
    job.setstatus("Processing");
    return true;
}

// Judges the streams from the muxer's listing before any segment is joined, so an unsuitable
// recording fails without the long copy. On success thefilename is either the first segment itself
// or the joined file.
bool preparets(Form1& job, AnalysisFacts& analysis) {
    const int code = job.ExecuteDos({job.appdir + "/tsmuxer", job.thefilename}, false);
    if (job.stopped()) {
        return false;
    }
    if (code == 0) {
        job.useretval = true;
    }
    const std::string listing = job.readrunlog(true);
    if (listing.empty()) {
        job.failjob("Error parsing ts file!");
        return false;
    }
    ReadTsListing(listing, job);
    if (const std::string problem = CheckTsCodecs(job); !problem.empty()) {
        job.failjob(problem);
        return false;
    }
    VideoFacts video = ListedVideo(listing);
    video.avchd = job.column(colOutputType) == "1" || job.column(colOutputType) == "2";
    if (const std::string problem = ApplyConsoleVideoRules(job, video); !problem.empty()) {
        job.failjob(problem);
        return false;
    }
    DecideTs(job);
    // A listing without a channel count is taken as stereo; more than 5.1 is folded into 5.1.
    if (job.audchannels <= 0) {
        job.audchannels = 2;
    }
    // Taken before the limit below: a listed 8 stays 8 here while audchannels becomes 6.
    analysis.sourcechannels = job.audchannels;
    job.audchannels = std::min<int16_t>(job.audchannels, 6);

    // The set runs from its lowest number up to the first one missing; the joiner stops there
    // too. Segments beyond a gap are left out, and the job says so.
    const SegmentSet set = FindSegmentSet(job.thefilename);
    job.joinedsegments = set.segments;
    // Needs at least one segment in the set, as front() has no meaning on an empty list.
    job.thefilename = set.segments.front();
    job.catenorsize = 0;
    for (const std::string& segment : set.segments) {
        job.catenorsize += BigFileSize(segment);
    }
    // With segments 1, 2 and 4, the warning names 3 as missing, says 1 to 2 were joined and counts
    // one later segment left out, from 4. The job carries on with the shorter set.
    if (!set.firstMissing.empty()) {
        const size_t beyond = set.beyondGap.size();
        const std::string warning = job.fullfilename + ": segment " + FileNameOf(set.firstMissing) +
                                    " is missing; joined " + FileNameOf(set.segments.front()) +
                                    " to " + FileNameOf(set.segments.back()) + ", left out " +
                                    std::to_string(beyond) + " later segment" +
                                    (beyond == 1 ? "" : "s") + " from " +
                                    FileNameOf(set.beyondGap.front());
        std::cerr << "korvane: " << PrintableText(warning) << "\n";
        job.joblog().line("warning: " + warning);
        job.failerr = true;
    }
    // A lone segment equals the total and is used where it lies, with no copy and no extra room. A
    // smaller first segment means there is more to append.
    if (BigFileSize(job.thefilename) < job.catenorsize) {
        if (!job.roomfor(job.workdir, job.catenorsize)) {
            return false;
        }
        const std::string joined = job.tempFile(".ts");
        RemoveFile(joined);
        if (job.stopped()) {
            return false;
        }
        job.setstatus("Joining");
        job.startprogress(Monitor::m2splitprogress);
        // Only the first segment is passed; the joiner finds the following ones itself.
        job.ExecuteDos(
            {job.appdir + "/catenor", job.thefilename, joined, job.tempFile(".m2split.txt")},
            false);
        job.endprogress(Monitor::m2splitprogress);
        if (job.stopped()) {
            return false;
        }
        job.thefilename = joined;
        // Joining adds and drops no bytes, so segments of 100 and 40 bytes must give exactly 140.
        // thefilename already names the joined file here, even when this check fails.
        if (job.toolfailed() || !FileExists(joined) || BigFileSize(joined) != job.catenorsize) {
            job.failjob("Error joining ts");
            return false;
        }
    }
    return true;
}

}  // namespace korvane
