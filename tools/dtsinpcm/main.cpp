// dtsinpcm: carries a DTS stream inside 16-bit stereo 48 kHz PCM as IEC 61937-5 bursts, so
// that the multiplexer can put it on the disc as LPCM and the player hands it to the receiver
// bit for bit. Command line as the converter gives it: "- OUT -b KBPS".

#include <cmath>
#include <cstdio>
#include <vector>

#include "dts_stream_reader.h"
#include "iec61937_burst.h"
#include "input_stream.h"
#include "tool_error.h"
#include "tool_main.h"
#include "wav_file.h"

namespace {

using namespace korvane::tools;

constexpr char kHelp[] =
    "Usage: dtsinpcm INPUT OUTPUT [-b KBPS]\n"
    "\n"
    "Wraps the frames of a DTS stream into 16-bit stereo 48 kHz PCM as IEC 61937-5 bursts and\n"
    "writes it as a WAV file (RIFF/WAVE, 16-bit little-endian PCM).\n"
    "\n"
    "  INPUT     a DTS elementary stream (16-bit words, either byte order); \"-\" reads\n"
    "            standard input. Only the core of DTS-HD goes into the bursts.\n"
    "  OUTPUT    the WAV file; written as it grows, removed again when the run fails.\n"
    "            Past 4 GiB of data its size fields keep the value 0xFFFFFFFF.\n"
    "  -b KBPS   bit rate of the DTS track in kbit/s, as the caller knows it; the bursts follow\n"
    "            the frames themselves, and a stream that differs by more than 5% is reported\n"
    "  --help    this text\n"
    "\n"
    "Exit status: 0 done, 2 failed (the reason on standard error).\n";

constexpr int kSampleRate = 48000;

// The reader finds the frames, AppendDtsBurst turns each into a burst, and bursts gathers them for
// the output. A throw before output.finish() leaves the WAV file unfinished, and it is then
// removed.
int Wrap(const CommandLine& line) {
    RequireArguments(line, 2, "INPUT and OUTPUT");
    // 0 lies outside the accepted range, so it can stand for a missing -b. The option is read
    // before WavFile creates the output, so a bad value leaves no file.
    const long declaredKbps = line.number("-b", 1, 100000, 0);

    InputStream input(line.arguments()[0]);
    DtsStreamReader reader(input);
    WavFile output(line.arguments()[1], PcmFormat{2, kSampleRate});

    std::vector<uint8_t> bursts;
    DtsFrame frame;
    uint64_t frames = 0, frameBytes = 0, samples = 0;
    while (reader.next(frame)) {
        // A burst lasts as long as its frame only when both rates agree. An unused rate code
        // arrives as 0 and is refused here too.
        if (frame.header.sampleRate != kSampleRate) {
            throw ToolError("the DTS stream is sampled at " +
                            std::to_string(frame.header.sampleRate) +
                            " Hz; its bursts must travel in 48 kHz PCM");
        }
        // The frame is copied into bursts at once, since frame.data is valid only until the next
        // call of reader.next().
        if (!AppendDtsBurst(frame.data, frame.bytes, frame.header.samples, frame.bigEndian,
                            bursts)) {
            throw ToolError("DTS frame " + std::to_string(frames + 1) + " (" +
                            std::to_string(frame.bytes) + " bytes, " +
                            std::to_string(frame.header.samples) +
                            " samples) does not fit an IEC 61937-5 burst");
        }
        ++frames;
        frameBytes += frame.bytes;
        samples += uint64_t(frame.header.samples);
        // Collecting about half a megabyte saves a write per frame. clear() has to follow the
        // write, or the same bursts would go out twice.
        if (bursts.size() >= 512 * 1024) {
            output.write(bursts.data(), bursts.size());
            bursts.clear();
        }
    }
    output.write(bursts.data(), bursts.size());
    // Checked before finish(), so that an input without frames leaves no empty WAV file. It also
    // keeps samples above 0 for the division below.
    if (frames == 0) {
        throw ToolError("no DTS frames on " + input.name());
    }
    output.finish();

    if (reader.skippedBytes() > 0) {
        std::fprintf(stderr, "dtsinpcm: passed over %llu bytes that were not DTS frames\n",
                     static_cast<unsigned long long>(reader.skippedBytes()));
    }
    // Bits over playing time: 2012 bytes per 512 samples give 16096 * 48000 / 512 = 1509000 bit/s,
    // or 1509 kbit/s. Against -b 1536 that is 27 off, within the limit of 76.8, so nothing is
    // printed; -b 768 would be reported.
    const double kbps = double(frameBytes) * 8 * kSampleRate / double(samples) / 1000;
    if (declaredKbps > 0 && std::fabs(kbps - double(declaredKbps)) > 0.05 * double(declaredKbps)) {
        std::fprintf(stderr, "dtsinpcm: the stream carries %.0f kbit/s, not the %ld of -b\n", kbps,
                     declaredKbps);
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolInfo info{"dtsinpcm", kHelp, {{"-b"}}};
    return RunTool(argc, argv, info, Wrap);
}
