#include "converter/driver/audio_codecs.h"

#include <array>
#include <string_view>

#include "common/text_helpers.h"
#include "converter/job/tool_text.h"

namespace korvane {

namespace {

struct NamedCodec {
    std::string_view codec;
    std::string_view name;
};

// Every codec the chain converts. The first three have no name of their own.
constexpr std::array<NamedCodec, 15> kConverted = {{
    {"aac", "AAC"},
    {"vorbis", "VORBIS"},
    {"mpeg/l3", "MPEG/L3"},
    {"eac3", "E-AC3"},  // also with Atmos, which rides in the E-AC3 extension
    {"truehd", "TRUEHD"},
    {"mlp", "MLP"},
    {"flac", "FLAC"},
    {"opus", "OPUS"},
    {"pcm/int/lit", "PCM"},
    {"pcm/int/big", "PCM"},
    {"pcm/float/ieee", "PCM"},
    {"mpeg/l2", "MP2"},
    {"mp2", "MP2"},  // a recording's MPEG audio, named by the muxer's listing
    {"mp3", "MP3"},
    {"mpeg/l1", "MP1"},
}};

}  // namespace

bool IsConvertedAudio(const std::string& codec) {
    for (const NamedCodec& entry : kConverted) {
        if (codec == entry.codec) {
            return true;
        }
    }
    return false;
}

std::string AudioCodecName(const std::string& codec) {
    for (const NamedCodec& entry : kConverted) {
        if (codec == entry.codec) {
            return std::string(entry.name);
        }
    }
    return ToUpper(codec);
}

int DecodedChannels(int sourcechannels, int channels) {
    return sourcechannels == 8 && channels == 6 ? 8 : channels;
}

std::string DownmixFilter(int sourcechannels, int channels) {
    if (DecodedChannels(sourcechannels, channels) != 8) {
        return {};
    }
    // mencoder holds 7.1 as L R Lb Rb C LFE Ls Rs and 5.1 as L R Ls Rs C LFE; "pan" lists, for
    // each input channel in turn, its share in each output channel.
    return "pan=6"
           ":1:0:0:0:0:0"        // L
           ":0:1:0:0:0:0"        // R
           ":0:0:0.707:0:0:0"    // back left into left surround
           ":0:0:0:0.707:0:0"    // back right into right surround
           ":0:0:0:0:1:0"        // centre
           ":0:0:0:0:0:1"        // LFE
           ":0:0:0.707:0:0:0"    // side left into left surround
           ":0:0:0:0.707:0:0,";  // side right into right surround
}

int ListedChannels(const std::string& streaminfo) {
    const std::string text = ToLower(streaminfo);
    constexpr std::string_view kChannels = "channels:";
    const size_t at = text.find(kChannels);
    if (at == std::string::npos) {
        return 0;
    }
    std::string value = TrimSpaces(text.substr(at + kChannels.size()));
    value = value.substr(0, value.find(' '));
    // "5.1" and "7.1" count the LFE channel after the point.
    if (const size_t point = value.find('.'); point != std::string::npos) {
        const std::string main = value.substr(0, point);
        const std::string lfe = value.substr(point + 1);
        if (!IsNumber(main) || !IsNumber(lfe)) {
            return 0;
        }
        return int(WholePartOf(main) + WholePartOf(lfe));
    }
    return IsNumber(value) ? int(WholePartOf(value)) : 0;
}

bool IsReceiverDtsRate(int kbps) {
    return (kbps >= 1509 && kbps <= 1536) || (kbps >= 754 && kbps <= 768);
}

}  // namespace korvane
