#pragma once

#include <cstdint>
#include <string>

#include <string_view>
#include <vector>
#include "common/text_helpers.h"

#include "converter/driver/media_report.h"
#include "converter/job/job_state.h"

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
// the audio (a supported codec or the wanted language wins over an earlier pick) and the first
// subtitle track in the wanted language. Offering the same block again changes nothing.
void OfferBlock(const ReportBlock& block, const StreamPrefs& prefs, JobState& job,
                ReportFacts& facts);

// Audio the muxer takes as it is ("aac", "dts", "ac3", "aac/..."); lenient also admits what
// the audio chain converts ("vorbis", "mpeg/l3").
bool IsSupportedAudio(const std::string& codec, bool lenient);

int16_t MinOf(int16_t a, int16_t b);
int16_t MaxOf(int16_t a, int16_t b);
// The value with its fractional part dropped.
double RoundDown(double value);
// "hh:mm:ss.mmm" for the encoder's -endpos; hours are not wrapped at 24 but, like every field,
// keep only their last digits. 0 or less gives "00:00:00.000".
std::string FormatTimecode(int32_t milliseconds);

// --- readings of tool texts shared by the analysis rules ---

// The decimal number a tool text starts with (leading spaces, sign, digits, fraction,
// exponent), 0 when it starts with none. Hex, "inf" and "nan" are not numbers here.
double ValueOf(std::string_view text);
// True when the text, surrounding spaces aside, is exactly one decimal number.
bool IsNumber(std::string_view text);
// `ValueOf` rounded down: "the whole part" of a tool's number.
double WholePartOf(std::string_view text);
// Saturating conversions: an absurd value from a tool pins to the limit instead of wrapping.
int16_t ToInt16(double value);
int32_t ToInt32(double value);
// Lines of a tool's output: CR LF, then a lone CR, then LF end a line. A text ending in a line
// end yields a last empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace korvane
