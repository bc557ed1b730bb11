#pragma once

#include <memory>
#include <string>

#include "converter/check/output_follow.h"
#include "converter/job/worker.h"

namespace korvane {

// The output stage: planning, the free-space check, muxing, the renaming and marking of parts
// and the output check. Ends the job on any failure; otherwise leaves the finished output to
// the stages after it and to completion.
void dofinish(Form1& job);

// The output check: the finished output (file, parts or AVCHD tree), still in the job's
// private folder, read as the console reads it. A breach in what the job decided ends it
// "Output check failed: REASON" (the new output goes, an earlier one stays); a breach it cannot
// mend is printed and the job ends with warnings.
void checkoutput(Form1& job);

// The output check of the file the muxer is about to write at written, begun while it writes
// it, for the output that file becomes at final; nothing when it is not checked that way.
std::unique_ptr<OutputFollow> FollowOutput(Form1& job, const std::string& written,
                                           const std::string& final);
// The same for the clip of an AVCHD tree (usb: of a USB stick's tree) the muxer is about to
// write at written.
std::unique_ptr<OutputFollow> FollowClip(const std::string& written, bool usb);

// The checked output moved from the job's private folder to its place in the destination,
// replacing an earlier one only now, and recorded as made from this source.
void placeoutput(Form1& job);

}  // namespace korvane
