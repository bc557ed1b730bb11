#pragma once

#include <string>

#include "converter/queue/job_queue.h"

namespace korvane {

// What the Transcode column's reason code means: "Yes (REF)" tells why the video is encoded
// again. "" for "No", the settings texts and unknown codes.
std::string TranscodeMeaning(const std::string& transcodeColumn);

// Why a job ended "Skipped": which existing output was found, under which rule.
std::string SkipReason(const JobRow& row);

// The whole story of a row for its tooltip: the file, the full status, what the transcode code
// means, for a skipped job why, for a failed one the reason, and the job's warnings.
std::string RowStory(const JobRow& row);

}  // namespace korvane
