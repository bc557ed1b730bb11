#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converter/driver/console_video_rules.h"
#include "converter/job/job_state.h"

namespace korvane {

// The MKV member of a RAR archive as unrar's listing names it.
struct RarMember {
    std::string name;  // path inside the archive, up to and including ".mkv"
    double size = 0;   // unpacked size, bytes
};

// The first listing line that mentions ".mkv" (case ignored) gives the member: its name up to
// and including ".mkv", its size the first word after the name and one separator. nullopt when
// no line names an MKV or its size reads 0.
std::optional<RarMember> FindMkvInRarListing(const std::string& listing);

// One line of the muxer's track listing, lower case: the text before the first ":" and the
// trimmed text after it (a line without a colon is all key, with an empty value).
struct ListingLine {
    std::string key;
    std::string value;
};

// The muxer's listing as lines, ending with an added "track id: 0" that closes the last track.
std::vector<ListingLine> ReadListingLines(const std::string& listing);

// A TS recording's streams from the muxer's listing: the first video track gives
// `videostream`, `videotype` and `framerate`, the first audio track `audiostream`,
// `audiotype`, `audiodelay`, `audioid` (its PID) and `audchannels` (as listed, 0 when not).
void ReadTsListing(const std::string& listing, JobState& job);

// The first video of a TS recording as the console's video rules see it: its codec (as
// `videotype`), profile, picture size and frame rate from the "Stream info" line.
VideoFacts ListedVideo(const std::string& listing);

// A TS recording's video is one the console's rules can judge (H.264 or MPEG-2 copied, others
// encoded again); its audio AC3, copied, or a codec the audio chain converts. Returns the
// failure status, or "" to go on.
std::string CheckTsCodecs(const JobState& job);

// The TS decision: copied unless subtitles must be burned in or the user asked to transcode.
void DecideTs(JobState& job);

}  // namespace korvane
