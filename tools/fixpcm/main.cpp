// fixpcm: turns raw 16-bit PCM from the converter's decoder into the LPCM file (WAV) that the
// multiplexer takes. Command line as the converter gives it: "- OUT -i 16 -c N -s 48000 -le".

#include <utility>
#include <vector>

#include "channel_order.h"
#include "input_stream.h"
#include "tool_error.h"
#include "tool_main.h"
#include "wav_file.h"

namespace {

using namespace korvane::tools;

constexpr char kHelp[] =
    "Usage: fixpcm INPUT OUTPUT -i 16 -c CHANNELS -s RATE [-le | -be] [-order hdmv|wav]\n"
    "\n"
    "Writes raw PCM into a WAV file (RIFF/WAVE, 16-bit little-endian PCM).\n"
    "\n"
    "  INPUT         raw 16-bit PCM, channels interleaved; \"-\" reads standard input\n"
    "  OUTPUT        the WAV file; written as it grows, removed again when the run fails.\n"
    "                Past 4 GiB of data its size fields keep the value 0xFFFFFFFF.\n"
    "  -i 16         bits per input sample; only 16\n"
    "  -c CHANNELS   channels in the input, 1 to 8\n"
    "  -s RATE       sample rate in Hz, 8000 to 192000\n"
    "  -le, -be      byte order of the input samples (default -le)\n"
    "  -order ORDER  order of six input channels: hdmv (default) is L R C Ls Rs LFE, the\n"
    "                Blu-ray LPCM order that the converter's decoder delivers; wav is\n"
    "                L R C LFE Ls Rs. The file always holds WAV order.\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 done, 2 failed (the reason on standard error).\n";

// Called whatever the channel count, so a misspelt order is refused even for stereo input, where
// the order has no effect.
ChannelOrder OrderOption(const CommandLine& line) {
    const std::string order = line.text("-order", "hdmv");
    if (order == "hdmv") {
        return ChannelOrder::kHdmv;
    }
    if (order == "wav") {
        return ChannelOrder::kWav;
    }
    throw UsageError("-order takes hdmv or wav, not \"" + order + "\"");
}

// Checks the options, then works block by block: swap bytes if asked, reorder if needed, write.
// WavFile creates the output only after the checks, so a usage error leaves no file behind.
int Convert(const CommandLine& line) {
    RequireArguments(line, 2, "INPUT and OUTPUT");
    for (const char* required : {"-i", "-c", "-s"}) {
        if (!line.has(required)) {
            throw UsageError(std::string(required) + " is required");
        }
    }
    // Called for its check alone: the range 16 to 16 refuses other widths, and the value itself is
    // not needed.
    line.number("-i", 16, 16, 16);
    if (line.has("-le") && line.has("-be")) {
        throw UsageError("-le and -be exclude each other");
    }
    PcmFormat format;
    format.channels = int(line.number("-c", 1, 8, 2));
    format.sampleRate = int(line.number("-s", 8000, 192000, 48000));
    const bool swapBytes = line.has("-be");
    const ChannelOrder order = OrderOption(line);
    const bool reorder = format.channels == 6 && order != ChannelOrder::kWav;

    InputStream input(line.arguments()[0]);
    WavFile output(line.arguments()[1], format);
    const size_t frameBytes = size_t(format.channels) * 2;
    // A whole number of sample frames, 393216 bytes for six channels, so a full block never splits
    // a frame between two passes.
    std::vector<uint8_t> block(frameBytes * 32768);
    for (;;) {
        // With six channels, a last read of 100 bytes gives 8 frames: 96 bytes are written and 4
        // dropped.
        const size_t got = input.read(block.data(), block.size());
        // A trailing part of one sample frame carries no whole sample; it is dropped.
        const size_t frames = got / frameBytes;
        // The WAV file holds little-endian samples, so the two bytes of each big-endian sample
        // trade places before the write.
        if (swapBytes) {
            for (size_t i = 0; i + 1 < frames * frameBytes; i += 2) {
                std::swap(block[i], block[i + 1]);
            }
        }
        if (reorder) {
            ReorderToWav(block.data(), frames, order);
        }
        output.write(block.data(), frames * frameBytes);
        // A block that is not full marks the end of the input. The test follows the write so that
        // this last block still goes out; an input of exactly whole blocks ends with a read of 0
        // bytes.
        if (got < block.size()) {
            break;
        }
    }
    // An input shorter than one sample frame ends here too. The throw skips finish(), so the file
    // that holds only a header is removed.
    if (output.dataBytes() == 0) {
        throw ToolError("no audio on " + input.name() + ": nothing to write");
    }
    output.finish();
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolInfo info{
        "fixpcm", kHelp, {{"-i"}, {"-c"}, {"-s"}, {"-le", false}, {"-be", false}, {"-order"}}};
    return RunTool(argc, argv, info, Convert);
}
