/*
 * Decides which output name a job may use and whether an output is already there. ClaimOutput
 * compares OutputKey values, the folder for an AVCHD tree and the file path otherwise, and records
 * the winner in the job's queue row, where later claims see it. OutputPresent and MayReplaceTree
 * look at the disk instead.
 */
#include "converter/job/output_claim.h"

#include <sys/stat.h>

#include "common/file_helpers.h"
#include "converter/job/output_base.h"
#include "converter/queue/output_record.h"

namespace korvane {

namespace {

bool Exists(const std::string& path) {
    // lstat does not follow links, so a dangling link counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsAvchdType(const std::string& outputtype) {
    return outputtype == "1" || outputtype == "2";
}

std::string AvchdFolderOf(const std::string& destfilename, const std::string& muxfileext) {
    return OutputBase(destfilename, muxfileext);
}

std::string OutputKey(const std::string& destfilename, const std::string& muxfileext,
                      const std::string& outputtype) {
    return IsAvchdType(outputtype) ? AvchdFolderOf(destfilename, muxfileext) : destfilename;
}

bool OutputPresent(const std::string& destfilename, const std::string& muxfileext,
                   const std::string& outputtype) {
    const std::string stem = OutputBase(destfilename, muxfileext);
    if (outputtype == "1") {
        return FileExists(stem + "/BDMV/STREAM/00001.m2ts");
    }
    if (outputtype == "2") {
        return FileExists(stem + "/AVCHD/BDMV/STREAM/00001.MTS") ||
               FileExists(stem + "/AVCHD/BDMV/STREAM/00001.m2ts");
    }
    // A split output has no file under destfilename itself, so its first part stands for it:
    // "/out/film.part1.mpg" or "/out/film.00.mpg" for "/out/film.mpg".
    return FileExists(destfilename) || FileExists(stem + ".part1." + muxfileext) ||
           FileExists(stem + ".00." + muxfileext);
}

std::string ClaimOutput(JobQueue& queue, const std::string& key, const std::string& destfilename,
                        const std::string& muxfileext, const std::string& outputtype) {
    // Held from the search to the recording of the name, so that two jobs cannot both find the
    // same name free.
    const JobQueue::Lock hold = queue.lock();
    JobRow* self = queue.findByKey(key);
    const std::string source = self ? RecordedPath(self->columns[colFullPath]) : std::string();
    const auto taken = [&](const std::string& name) {
        const std::string wanted = RecordedPath(OutputKey(name, muxfileext, outputtype));
        for (int position = 1; position <= queue.count(); ++position) {
            const JobRow* row = queue.at(position);
            // A row with the same source does not block the name, so converting a file again keeps
            // its output name.
            if (row != self && row->output == wanted &&
                RecordedPath(row->columns[colFullPath]) != source) {
                return true;
            }
        }
        return false;
    };
    std::string name = destfilename;
    const std::string stem = OutputBase(destfilename, muxfileext);
    // Numbering starts at 2 and always from the original stem: "/out/film.mpg", then "/out/film
    // (2).mpg", then "/out/film (3).mpg".
    for (int n = 2; taken(name); ++n) {
        name = stem + " (" + std::to_string(n) + ")." + muxfileext;
    }
    if (self) {
        self->output = RecordedPath(OutputKey(name, muxfileext, outputtype));
    }
    return name;
}

bool MayReplaceTree(const std::string& folder, const std::string& source) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return !Exists(folder);
    }
    // The lstat result describes a link itself, so a link to a folder fails S_ISDIR and is
    // refused.
    return S_ISDIR(st.st_mode) && MadeFrom(folder, source);
}

}  // namespace korvane
