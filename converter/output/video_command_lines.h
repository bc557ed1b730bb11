#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The encoder's command lines for re-encoding a job's video. Pure: every value comes in, the
// argument vector goes out; nothing here looks at files or runs anything.

// Clamp used by the bit-rate rules: stores max into num when max is smaller; returns num.
int32_t nobiggerthan(int32_t& num, int32_t max);

// "24000/1001", "30000/1001" and "60000/1001" for the usual spellings of those rates, so the
// encoder keeps the exact NTSC rates; any other text unchanged.
std::string EncoderFrameRate(const std::string& framerate);

// What the rate rules read from the job.
struct EncoderSettings {
    std::string codec;       // "MPEG-2", "XviD", "x264" or "x264 High Bitrate"
    std::string framerate;   // the analysed rate, decimal text
    std::string oframerate;  // the stream's original rate (variable-rate sources)
    bool vfr = false;
    int32_t vbitrate = 0;   // kbit/s
    int32_t xvbitrate = 0;  // from the source's own encoder settings
    int32_t mibitrate = 0;  // the file's overall rate
    int32_t vwidth = 0;
    int32_t vheight = 0;
    // What the console needs changed (see JobState): scaled to vwidth x vheight, every second
    // frame kept, 8-bit 4:2:0, HDR tone-mapped.
    bool scaled = false;
    bool halfrate = false;
    bool to420 = false;
    bool tonemap = false;
    std::string tonemapfrom;  // the source's transfer (EncodePlan::tonemapfrom)
    std::string outrate;      // "" or the rate written instead of the source's (EncodePlan::rate)
    // The pictures come from a decoder (ffmpeg into a pipe), already scaled and in 8-bit 4:2:0,
    // and for a variable-rate source or another rate than the source's, already at the fixed
    // rate the encoder writes.
    bool piped = false;
};

// The rates and frame options the encoder runs with.
struct EncoderRates {
    std::string framerate;                 // what the encoder writes (a fraction where exact)
    std::vector<std::string> rateoptions;  // "-noskip -mc 0 -ofps R -fps R"
    std::string x264prefix;                // the rate control
    // "-vf-pre" and the filters that make the picture one the console takes, empty when the
    // source's picture is kept; placed after every other filter option so that it runs first.
    // A tone-mapped or variable-rate source comes from its decoder scaled and in 8-bit 4:2:0
    // already.
    std::vector<std::string> consolefilters;
    bool bt709 = false;    // the output is described as BT.709
    int32_t vbitrate = 0;  // kbit/s after the variable-rate scaling and fallbacks
    int32_t xvbitrate = 0;
};

EncoderRates PlanEncoderRates(const EncoderSettings& settings);

// Half of an encoder frame rate: "30000/1001" for 59.94, "25" for 50; the same forms as
// EncoderFrameRate gives.
std::string HalfFrameRate(const std::string& framerate);

// Rate-control values of the MPEG-2 and XviD lines: minimum and maximum kbit/s, target bit/s.
struct Mpeg2Rates {
    int32_t minrate = 0;
    int32_t maxrate = 0;
    int32_t target = 0;
};
Mpeg2Rates Mpeg2RatesFor(int32_t vbitrate);
// XviD target in bit/s.
int32_t XvidTargetFor(int32_t vbitrate);

// Everything one encoder run is built from.
struct EncoderCommandInput {
    std::string mencoder;  // path of the encoder in the tool folder
    std::string codec;     // column 20
    std::string output;    // the file the encoder writes
    std::string source;    // the job's source, always the last argument
    EncoderRates rates;
    int threads = 1;                           // encoder threads
    int decoderthreads = 1;                    // the source's decoder
    std::vector<std::string> subtitleoptions;  // burn-in options or the AVCHD padding filter
    std::string mendpos;                       // "" or " -endpos HH:MM:SS.mmm"
    // XviD only: the audio copied beside the picture.
    std::string audiotype;  // "ac3": copied from the source by its decoder index
    int16_t audioid = 0;
    std::string audiofile;  // otherwise the prepared audio file
    // The pictures come as a YUV4MPEG stream on standard input (a tone-mapping decoder); the
    // source is then read for its audio only.
    bool piped = false;
};

std::vector<std::string> EncoderCommand(const EncoderCommandInput& in);

// An option text such as " -endpos 00:01:02.000" as separate arguments.
std::vector<std::string> OptionWords(const std::string& text);

// The same arguments joined by single blanks, as a log or a test shows them.
std::string JoinedCommand(const std::vector<std::string>& args);

}  // namespace korvane
