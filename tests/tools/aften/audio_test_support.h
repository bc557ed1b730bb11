#pragma once

// Helpers for the tests of the audio tools: media with one tone per channel, the converter's
// decoder (the real mencoder) piped into a tool exactly as the converter runs it, and the
// dominant tone of each decoded channel.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace korvane::test {

// One tone per 5.1 position, in WAV order (L R C LFE Ls Rs). Far apart and not harmonics of
// each other; the LFE tone stays within the AC3 LFE band (below 120 Hz).
inline const std::vector<double> kToneHz = {500, 700, 1100, 60, 1700, 2300};

// Writes an MKV with a small video track and one audio track: `channels` tones (the first ones
// of kToneHz, 5.1 with side surrounds for six) of `seconds`, encoded with the ffmpeg audio
// `codec` and extra ffmpeg output options. False when ffmpeg fails.
bool MakeToneSource(const std::string& path, int channels, const std::string& codec,
                    const std::vector<std::string>& codecOptions, int seconds = 3);

// The converter's decoder command lines with Debian's mencoder from the tool folder.
// PCM for the AC3 encoder:
std::vector<std::string> PcmDecoderForAc3(const std::string& source, int channels);
// The DTS stream as it is (the channel count is 2 at that moment):
std::vector<std::string> DtsDecoder(const std::string& source);
// PCM for the LPCM writer, with the converter's channel map for six channels:
std::vector<std::string> PcmDecoderForLpcm(const std::string& source, int channels);

struct PipeResult {
    int producerExit = -1;
    int consumerExit = -1;
    std::string consumerOutput;  // its standard output and standard error
};

// Runs producer | consumer as the converter's process runner does: no shell, the producer's
// standard error to /dev/null.
PipeResult RunPipe(const std::vector<std::string>& producer,
                   const std::vector<std::string>& consumer);

// Runs argv with standard input read from inPath and standard output written to outPath (either
// may be a device or, for input, a folder); err holds what it wrote to standard error.
RunResult RunWithFiles(const std::vector<std::string>& argv, const std::string& inPath,
                       const std::string& outPath);

// Decodes an audio file with ffmpeg into interleaved 16-bit samples; empty on failure.
std::vector<int16_t> DecodeToS16(const std::string& path, int channels);

struct Tone {
    int index = -1;    // position in the candidate list with the most power
    double share = 0;  // its share of the power over all candidates
};

// The strongest of the candidate tones in one channel of interleaved samples, measured with
// the Goertzel algorithm over the middle second (away from the encoder's start and end).
Tone DominantTone(const std::vector<int16_t>& samples, int channels, int channel,
                  const std::vector<double>& candidatesHz, int sampleRate = 48000);

// Goertzel power of one frequency in one channel over the middle second.
double TonePower(const std::vector<int16_t>& samples, int channels, int channel, double hz,
                 int sampleRate = 48000);

// True when anything (a file, a link, a device) stands at the path.
bool Exists(const std::string& path);

// A command line a tool must refuse: its arguments after the program ("OUT" stands for the
// output path), its standard input ("DIR": a folder instead) and words its message holds.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string message;
};
inline void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the tool on the case: exit status 2, the message on standard error, no output left.
void ExpectRefusal(const std::string& tool, const std::string& outName, const RefusalCase& c);

// Reads a little-endian 16/32-bit field.
uint32_t Le16(const std::string& bytes, size_t at);
uint32_t Le32(const std::string& bytes, size_t at);

}  // namespace korvane::test
