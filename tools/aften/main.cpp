// aften: the AC3 encoder of the tool kit. Reads raw 16-bit little-endian PCM at 48 kHz with
// the channels in WAV order and writes a raw AC3 stream, as the converter's command line
// "-raw_ch N -b KBPS -v 0 -wmax 30 - OUT" asks.

#include <cstdio>
#include <vector>

#include "ac3_encoder.h"
#include "input_stream.h"
#include "output_file.h"
#include "tool_error.h"
#include "tool_main.h"

namespace {

using namespace korvane::tools;

constexpr char kHelp[] =
    "Usage: aften -raw_ch N -b KBPS [-v LEVEL] [-wmax CODE] INPUT OUTPUT\n"
    "\n"
    "Encodes raw PCM into an AC3 (ATSC A/52) stream.\n"
    "\n"
    "  INPUT        raw 16-bit little-endian PCM at 48000 Hz, channels interleaved in WAV\n"
    "               order (L R C LFE Ls Rs for six); \"-\" reads standard input\n"
    "  OUTPUT       the AC3 file; written as it grows, removed again when encoding fails\n"
    "  -raw_ch N    channels in the input, 1 to 6\n"
    "  -b KBPS      bit rate in kbit/s, 32 to 640; taken to the nearest AC3 rate\n"
    "  -v LEVEL     0 prints nothing but errors, 1 or 2 a summary at the end (default 1)\n"
    "  -wmax CODE   highest bandwidth code, 0 to 60 (default 60); 30 keeps about 15.3 kHz\n"
    "  --help       this text\n"
    "\n"
    "Exit status: 0 done, 2 failed (the reason on standard error).\n";

constexpr int kSampleRate = 48000;

int Encode(const CommandLine& line) {
    RequireArguments(line, 2, "INPUT and OUTPUT");
    if (!line.has("-raw_ch")) {
        throw UsageError("-raw_ch is required: the input is raw PCM");
    }
    if (!line.has("-b")) {
        throw UsageError("-b is required");
    }
    Ac3Settings settings;
    settings.channels = int(line.number("-raw_ch", 1, 6, 2));
    settings.sampleRate = kSampleRate;
    settings.kbps = int(line.number("-b", 32, 640, 448));
    settings.maxBandwidthCode = int(line.number("-wmax", 0, 60, 60));
    const long verbosity = line.number("-v", 0, 2, 1);

    InputStream input(line.arguments()[0]);
    OutputFile output(line.arguments()[1]);
    Ac3Encoder encoder(settings,
                       [&](const uint8_t* data, int size) { output.write(data, size_t(size)); });

    // Read many frames per call: a pipe delivers 64 KiB at a time and a file far more.
    const size_t frameBytes = size_t(encoder.frameSamples()) * size_t(settings.channels) * 2;
    constexpr size_t kFramesPerRead = 32;
    std::vector<uint8_t> block(frameBytes * kFramesPerRead);
    uint64_t samples = 0;
    for (;;) {
        const size_t got = input.read(block.data(), block.size());
        for (size_t at = 0; at < got; at += frameBytes) {
            const size_t bytes = got - at < frameBytes ? got - at : frameBytes;
            const int frameSamples = int(bytes / (size_t(settings.channels) * 2));
            // A trailing part of one sample frame carries no whole sample; it is dropped.
            if (frameSamples > 0) {
                encoder.encode(block.data() + at, frameSamples);
                samples += uint64_t(frameSamples);
            }
        }
        if (got < block.size()) {
            break;
        }
    }
    if (samples == 0) {
        throw ToolError("no audio on " + input.name() + ": nothing to encode");
    }
    encoder.finish();
    output.commit();

    if (verbosity > 0) {
        std::fprintf(stderr, "aften: %lld AC3 frames, %.3f s at %d kbit/s, %d channels\n",
                     static_cast<long long>(encoder.frames()), double(samples) / kSampleRate,
                     NearestAc3Rate(settings.kbps), settings.channels);
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolInfo info{"aften", kHelp, {{"-raw_ch"}, {"-b"}, {"-v"}, {"-wmax"}}};
    return RunTool(argc, argv, info, Encode);
}
