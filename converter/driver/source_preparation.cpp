// Source preparation: the source check, RAR archives and TS recordings.

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/source_listings.h"
#include "converter/driver/worker.h"

namespace korvane {

bool Form1::checksource() {
    if (!FileExists(thefilename)) {
        EndJob("Source File does not exist");
        return false;
    }
    // Leftovers of an earlier attempt, and an output of the same name, go first.
    CleanTempFiles(true);
    return true;
}

bool Form1::unrarsource() {
    ExecuteDos({appdir + "/unrar", "lt", thefilename}, false);
    if (stopped()) {
        return false;
    }
    const std::optional<RarMember> member = FindMkvInRarListing(readrunlog(false));
    if (!member) {
        failjob("Cannot find any MKV file inside rar.");
        return false;
    }
    unrarfilesize = member->size;
    unrarfilename = FileNameOf(member->name);
    destfilename = column(colDestDir) + "/" + unrarfilename.substr(0, unrarfilename.size() - 4) +
                   "." + muxfileext;

    // An archive converted earlier, in one piece or in parts, is skipped as a file would be.
    const std::string stem = destfilename.substr(0, destfilename.size() - muxfileext.size());
    if (column(colIgnoreConverted) == "1" &&
        (FileExists(destfilename) || FileExists(stem + "part1." + muxfileext) ||
         FileExists(stem + "00." + muxfileext))) {
        CleanTempFiles(false);
        EndJob("Skipped");
        return false;
    }

    const std::string extracted = workdir + "/" + unrarfilename;
    RemoveFile(extracted);
    RemoveFile(destfilename);
    if (!roomfor(workdir, unrarfilesize)) {
        return false;
    }
    setstatus("Unraring");
    if (stopped()) {
        return false;
    }
    startprogress(Monitor::rarprogress);
    ExecuteDos({appdir + "/unrar", "e", "-dh", thefilename, member->name, workdir}, false);
    endprogress(Monitor::rarprogress);
    if (stopped()) {
        return false;
    }
    if (toolfailed() || !FileExists(extracted) || BigFileSize(extracted) != unrarfilesize) {
        failjob("Unable to extract rar file. (Corrupted?)");
        return false;
    }
    thefilename = extracted;
    setstatus("Processing");
    return true;
}

bool Form1::preparets() {
    const int code = ExecuteDos({appdir + "/tsmuxer", thefilename}, false);
    if (stopped()) {
        return false;
    }
    if (code == 0) {
        useretval = true;
    }
    const std::string listing = readrunlog(true);
    if (listing.empty()) {
        failjob("Error parsing ts file!");
        return false;
    }
    ReadTsListing(listing, *this);
    if (const std::string problem = CheckTsCodecs(*this); !problem.empty()) {
        failjob(problem);
        return false;
    }
    DecideTs(*this);

    catenorsize = 0;
    for (std::string segment = thefilename; !segment.empty(); segment = NextSegmentFile(segment)) {
        catenorsize += BigFileSize(segment);
    }
    if (BigFileSize(thefilename) < catenorsize) {
        if (!roomfor(workdir, catenorsize)) {
            return false;
        }
        const std::string joined = tempFile(".ts");
        RemoveFile(joined);
        if (stopped()) {
            return false;
        }
        setstatus("Joining");
        startprogress(Monitor::m2splitprogress);
        ExecuteDos({appdir + "/catenor", thefilename, joined, tempFile(".m2split.txt")}, false);
        endprogress(Monitor::m2splitprogress);
        if (stopped()) {
            return false;
        }
        thefilename = joined;
        if (toolfailed() || !FileExists(joined) || BigFileSize(joined) != catenorsize) {
            failjob("Error joining ts");
            return false;
        }
    }
    return true;
}

}  // namespace korvane
