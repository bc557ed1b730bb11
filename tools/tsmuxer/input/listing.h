#pragma once

// The track listing printed for one source file:
//   Track ID:    1
//   Stream type: H.264
//   Stream ID:   V_MPEG4/ISO/AVC
//   Stream info: Profile: High@4.1  Resolution: 1920:1080p  Frame rate: 23.976
//   Stream lang: eng
//   Stream delay: 0            (transport streams: start relative to the video, ms)
// A track that cannot be muxed shows "Can't detect stream type" after its Track ID.

#include <ostream>
#include <string>

namespace tsmuxer {

// Returns the exit status: 0 when the source was read.
int PrintListing(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tsmuxer
