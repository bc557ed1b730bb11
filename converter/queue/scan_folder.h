#pragma once

#include <string>
#include <vector>

#include "converter/queue/job_queue.h"
#include "converter/queue/job_record.h"

namespace korvane {

// The check boxes of the Add Directory page.
struct ScanOptions {
    bool nosamples = true;     // "Ignore Sample Files"
    bool skipexisting = true;  // "Ignore Already Converted"
    bool subdirs = true;       // "Scan Subdirectories"
    bool deletedir = false;    // "Delete source directory after conversion"
};

// What a scan passed over, so that a scan that adds nothing can say why.
struct ScanSkips {
    int found = 0;      // films seen (a RAR set or a segment set counts once)
    int samples = 0;    // left out as sample files
    int converted = 0;  // left out because their output is already in the destination
};

// Queues every convertible file of a folder (".mkv", ".rar", ".ts") that no skip rule refuses,
// files first, then, when asked, the subfolders. Every job gets the same destination and names
// topFolder as its source folder. Nothing is reported: unreadable folders simply yield fewer
// jobs. Returns the keys of the rows added, in queue order.
std::vector<std::string> scandir(JobQueue& queue, const std::string& FolderPath,
                                 const JobSettings& settings, const ScanOptions& options,
                                 const std::string& topFolder, ScanSkips* skips = nullptr);

// The skip rules, each on a file name N of the scanned folder.
// A non-empty output made from this source already lies in the destination folder.
bool IsAlreadyConverted(const std::string& N, const std::string& destdir,
                        const std::string& extensionEntry);
// A numbered recording segment that is not the lowest of its stem in that folder: the job of
// the lowest joins the set and names any segments it has to leave out after a gap.
bool IsLaterSegment(const std::string& N, const std::string& folder);

}  // namespace korvane
