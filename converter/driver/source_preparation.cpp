// Source preparation: the source check, RAR archives and TS recordings.

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/source_listings.h"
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
    job.unrarfilename = FileNameOf(member->name);
    if (!job.nameoutput(job.column(colDestDir) + "/" +
                        job.unrarfilename.substr(0, job.unrarfilename.size() - 4) + "." +
                        job.muxfileext)) {
        return false;
    }

    const std::string extracted = job.workdir + "/" + job.unrarfilename;
    RemoveFile(extracted);
    if (!job.roomfor(job.workdir, job.unrarfilesize)) {
        return false;
    }
    job.setstatus("Unraring");
    if (job.stopped()) {
        return false;
    }
    job.startprogress(Monitor::rarprogress);
    job.ExecuteDos({job.appdir + "/unrar", "e", "-dh", job.thefilename, member->name, job.workdir},
                   false);
    job.endprogress(Monitor::rarprogress);
    if (job.stopped()) {
        return false;
    }
    if (job.toolfailed() || !FileExists(extracted) || BigFileSize(extracted) != job.unrarfilesize) {
        job.failjob("Unable to extract rar file. (Corrupted?)");
        return false;
    }
    job.thefilename = extracted;
    job.setstatus("Processing");
    return true;
}

bool preparets(Form1& job) {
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
    DecideTs(job);

    job.catenorsize = 0;
    job.joinedsegments.clear();
    for (std::string segment = job.thefilename; !segment.empty();
         segment = NextSegmentFile(segment)) {
        job.catenorsize += BigFileSize(segment);
        job.joinedsegments.push_back(segment);
    }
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
        job.ExecuteDos(
            {job.appdir + "/catenor", job.thefilename, joined, job.tempFile(".m2split.txt")},
            false);
        job.endprogress(Monitor::m2splitprogress);
        if (job.stopped()) {
            return false;
        }
        job.thefilename = joined;
        if (job.toolfailed() || !FileExists(joined) || BigFileSize(joined) != job.catenorsize) {
            job.failjob("Error joining ts");
            return false;
        }
    }
    return true;
}

}  // namespace korvane
