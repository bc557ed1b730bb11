#pragma once

#include <cstdint>
#include <string>

#include <string_view>
#include <vector>
#include "common/text_helpers.h"

#include "converter/driver/media_report.h"
#include "converter/job/job_state.h"
#include "converter/job/tool_text.h"

namespace korvane {

// The values collected for one stream section of the media report, all lower-case texts.
// A field the section kind cannot have holds "null", so that every kind can complete.
struct ReportBlock {
    std::string id;
    std::string framerate;
    std::string codecid;
    std::string width;
    std::string height;
    std::string language;
    std::string channels;
    std::string samplingrate;
    std::string streamidentifier;
    std::string bitrate;
    std::string section;  // "general", "video", "audio" or "text"; empty before the first
};

// The stream choice, given one complete block in report order: keeps the first video, picks
// the audio (a usable track in the wanted language wins over another language's; within a
// language, a codec the muxer takes wins over one that needs converting) and the first
// subtitle track in the wanted language, or a later text track of that language over a picture
// track. Offering the same block again changes nothing.
void OfferBlock(const ReportBlock& block, const StreamPrefs& prefs, JobState& job,
                ReportFacts& facts);

// Subtitles as pictures ("hdmv/pgs" from Blu-ray, "vobsub" from DVD), not text.
bool IsBitmapSubtitle(const std::string& subtype);

// Whether an output of this type (column 23) can use a subtitle track of pictures: a single
// file has it burnt into the picture by the encoder, an AVCHD tree carries PGS as it is and
// VobSub drawn again as PGS. False for text and for no track.
bool UsableBitmapSubtitle(const std::string& subtype, const std::string& outputtype);

// Audio the muxer takes as it is ("aac", "dts", "ac3", "aac/..."); lenient also admits what
// the audio chain converts (IsConvertedAudio: "vorbis", "mpeg/l3", "eac3", "truehd" ...).
bool IsSupportedAudio(const std::string& codec, bool lenient);

}  // namespace korvane
