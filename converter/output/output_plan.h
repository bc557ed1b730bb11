#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/job/output_base.h"

namespace korvane {

// What the output stage settles before any tool runs.
struct OutputPlan {
    double neededspace = 0;     // bytes needed on the destination's drive
    bool splitflag = false;     // the result must be cut into parts
    std::string brpath;         // File mode: the muxer's file; AVCHD: the tree's root folder
    std::string muxoptions;     // options after "MUXOPT ...", each followed by one blank
    std::string timeshift;      // ", timeshift=Nms" or ""
    std::string splitcolumn;    // the adjusted split size written back to column 6
    std::string currentoutput;  // the finished file to check (the first part after a split)
    std::string chapters;       // the chapter list as the AVCHD outputs use it
    std::string encodedvideo;   // the encoder's ".mpg" or ".h264" when the video is re-encoded
    // File mode: the names the muxer would give its output in the destination (NAME.mpg.ts,
    // NAME.mpg.split.N.ts) pass the file-name limit, so it writes in a private folder there
    // and its results are renamed out of it.
    bool muxprivately = false;
    // A final name of the output (the file, its first part, or the AVCHD folder) that cannot
    // exist because it passes the file-name limit; empty when every one can. Nothing may be
    // written then.
    std::string toolong;
};

// The facts the plan is made from.
struct PlanInputs {
    double sourcesize = 0;  // bytes of thefilename
    bool nompeg2 = false;   // the video is copied, not re-encoded
    std::string destfilename;
    std::string muxfileext;
    int audiodelay = 0;          // ms
    std::string split;           // column 6, KiB
    std::string codec;           // column 20
    std::string outputtype;      // column 23: "0" File, "1" AVCHD disc, "2" AVCHD USB
    std::string oldformat;       // column 24: "0" 188-byte packets, else 192-byte
    std::string destfilesystem;  // FileSystemOf the muxer's output path
    std::string chapters;        // the job's chapter list, AVCHD only
};

OutputPlan PlanOutput(const PlanInputs& in);

// The status of a job whose output cannot be given its name.
inline constexpr std::string_view kNameTooLongStatus = "Output file name too long";

// The longest file name (one path element) in bytes that Linux file systems take.
inline constexpr size_t kFileNameMax = 255;
// True when the last element of path fits in kFileNameMax bytes.
bool FileNameFits(const std::string& path);

}  // namespace korvane
