#pragma once

// A small record of the outputs korvane made and what each was made from, kept in the user's
// state folder ($XDG_STATE_HOME/korvane/outputs, else ~/.local/state/korvane/outputs). It tells
// an output of this very source from another film's output of the same name: only the former
// lets a "Skipped" job delete its source, or lets a job replace an AVCHD tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct OutputOrigin {
    std::string source;                 // the job's source as queued (absolute)
    std::vector<std::string> madefrom;  // the joined segments, when there were several
};

// korvane's folder among the user's state: $XDG_STATE_HOME/korvane, else
// ~/.local/state/korvane. The output record and the job logs live there.
std::string KorvaneStateFolder();

// The record file's path.
std::string OutputRecordPath();

// Notes that output was made from origin; a later note for the same output replaces it. False
// when the record cannot be written.
bool RecordOutput(const std::string& output, const OutputOrigin& origin);

// What output was last recorded as made from; nothing when korvane has no note of it.
std::optional<OutputOrigin> RecordedOrigin(const std::string& output);

// True when output was recorded as made from source.
bool MadeFrom(const std::string& output, const std::string& source);

// The absolute, lexically normal form of path: the form the record keeps.
std::string RecordedPath(const std::string& path);

}  // namespace korvane

namespace korvane {

// A job whose output got a distinct name (another film of the run had taken its own) says so
// after its final status: "Completed, saved as film (2).mpg".
inline constexpr std::string_view kSavedAs = ", saved as ";
// The final status without that note.
std::string BaseStatus(const std::string& status);

}  // namespace korvane
