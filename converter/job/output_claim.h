#pragma once

// How a job settles where its output goes before any work starts: the skip rule's look for an
// earlier output, a distinct name when another film of the same run has taken the name, and
// the check that an AVCHD job's folder is one korvane may replace.

#include <string>
#include <string_view>

#include "converter/queue/job_queue.h"

namespace korvane {

// "1" AVCHD disc, "2" AVCHD USB.
bool IsAvchdType(const std::string& outputtype);

// The folder an AVCHD tree goes in: the output name without its extension.
std::string AvchdFolderOf(const std::string& destfilename, const std::string& muxfileext);

// The name the record and the skip rule know the output by: the file name (a split output's
// parts share it), or the AVCHD tree's folder.
std::string OutputKey(const std::string& destfilename, const std::string& muxfileext,
                      const std::string& outputtype);

// True when an earlier output of this name is there: the file, its first part (muxer or XviD
// parts), or an AVCHD tree's first clip where the tree keeps it (disc: BDMV/STREAM, USB:
// AVCHD/BDMV/STREAM under its short or its long name).
bool OutputPresent(const std::string& destfilename, const std::string& muxfileext,
                   const std::string& outputtype);

// destfilename, or "NAME (2).ext", "NAME (3).ext" ... when another job of this run (another
// source) has already taken that output. Notes the name taken on the job's row.
std::string ClaimOutput(JobQueue& queue, const std::string& key, const std::string& destfilename,
                        const std::string& muxfileext, const std::string& outputtype);

// The status of an AVCHD job whose folder is there and is no earlier output of this film.
inline constexpr std::string_view kForeignFolderStatus =
    "Output folder exists and was not made by korvane from this file";

// An AVCHD job may write its tree to folder: nothing stands there, or a real folder (no link)
// that korvane made from this very source.
bool MayReplaceTree(const std::string& folder, const std::string& source);

}  // namespace korvane
