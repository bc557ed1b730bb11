#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/job/stage_context.h"

namespace korvane {

// The XviD result: the encoder's AVI copied into the destination whole, or cut into parts of
// the chosen size that each repeat the last 10 seconds of the one before.

// The last n characters of "000000" followed by value ("7", 2 gives "07").
std::string ZeroPad(uint16_t value, int n);

// Part k of an output: "film." + ZeroPad(k, 2) + "." + muxfileext, from "film.avi".
std::string XvidPartName(const std::string& destfilename, const std::string& muxfileext, int k);

// The duration in milliseconds of the general section of a mediainfo full report ("-f"), in
// its fixed layout: key in the first 33 columns, value from the 36th. 0 without one.
int32_t GeneralDurationOf(const std::string& report);

// Runs the media analyser on path and reads the general duration; 0 when it could not.
int32_t MediaDuration(StageContext& context, const std::string& mediainfo, const std::string& path);

// Where the splitter stands after each part.
struct SplitProgress {
    int k = 0;             // the next part's number
    int64_t position = 0;  // ms of the film covered by the parts so far
    bool capped = false;   // the 27th part ended the splitting
};
// Counts part k in, whose own duration was partduration ms; true when another part follows.
bool AdvanceSplit(SplitProgress& progress, int32_t partduration, int32_t total);

// The encoder's cut of one part: from 10 s before the covered position, at most the split
// size less 10 MiB of overlap ("-endpos" in kb).
std::vector<std::string> XvidPartCommand(const std::string& mencoder, const std::string& part,
                                         const std::vector<std::string>& rateoptions,
                                         int64_t position, const std::string& splitcolumn,
                                         const std::string& encoded);
// The whole AVI copied into destfilename.
std::vector<std::string> XvidRewrapCommand(const std::string& mencoder,
                                           const std::string& destfilename,
                                           const std::vector<std::string>& rateoptions,
                                           const std::string& encoded);

struct XvidOutputInput {
    std::string mencoder;
    std::string mediainfo;
    std::string encoded;  // the encoder's AVI in the work folder
    std::string destfilename;
    std::string muxfileext;
    bool split = false;
    std::string splitcolumn;  // column 6 after planning: the part size in KiB
    std::vector<std::string> rateoptions;
};
struct XvidOutputResult {
    StageStatus status = StageStatus::Done;
    std::string failure;
    std::string reason;                // why it failed: the tool's own words, or ours
    bool warning = false;              // cut short at the 27th part
    std::vector<std::string> outputs;  // the files written into the destination
};

// Checks the destination's room for the copy, then re-wraps or splits. A failed or stopped
// run removes the parts it wrote.
XvidOutputResult WriteXvidOutput(StageContext& context, const XvidOutputInput& in);

}  // namespace korvane
