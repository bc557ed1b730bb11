#pragma once

// A VobSub track (the DVD's subtitle pictures, "S_VOBSUB") drawn again as a Presentation
// Graphics track: every picture is decoded by libavcodec's DVD subtitle decoder, stretched from
// the DVD frame onto the video frame of the output, reduced to a PGS palette and sent as a
// display set at its start, with a clearing set at its end.

#include <cstdint>
#include <vector>

#include "es/es_pgs.h"
#include "pgs/pgs_segments.h"

struct AVStream;

namespace tsmuxer {

class LavfSource;

// The frame a disc tree shows a film of this size in: 1280x720 when the film fits in it,
// otherwise 1920x1080.
PgsVideo DiscFrameFor(int filmWidth, int filmHeight, int fpsNum, int fpsDen);
// The same for the first video stream of `source`; 1920x1080 at 23.976 without one.
PgsVideo DiscFrameOf(const LavfSource& source);

// The segments of the VobSub stream `stream` of `source`, in the frame `video`. Pictures that
// cannot be decoded are skipped. Throws MuxError when the decoder is missing.
std::vector<PgsSegmentFrame> VobSubAsPgs(LavfSource& source, AVStream* stream,
                                         const PgsVideo& video);

}  // namespace tsmuxer
