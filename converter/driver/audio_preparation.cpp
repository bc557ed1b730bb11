// The audio chain: an AC3 track the muxer cannot read, or one too rich for the player, is
// encoded again; DTS is carried inside PCM or converted; AAC, Vorbis and MP3 become AC3 or
// LPCM. Every run decodes with mencoder into a pipe that feeds one of the small encoders.

#include <sstream>

#include "common/file_helpers.h"
#include "common/system_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/worker.h"

namespace korvane {

namespace {

using Args = std::vector<std::string>;

void Append(Args& args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
}

}  // namespace

// mencoder, quiet, decoding the chosen audio track of the source; `output` holds the options
// between the program and the decoder's common ending.
std::vector<std::string> Form1::audiodecoder(const std::vector<std::string>& output,
                                             bool quiet) const {
    Args args = {appdir + "/mencoder", "-noconfig", "all"};
    if (quiet) {
        Append(args, {"-msglevel", "all=-1", "-really-quiet"});
    }
    Append(args, output);
    // The frame-rate options of a variable-rate source, then the source itself.
    std::istringstream words(fpsopts_);
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    args.push_back(thefilename);
    return args;
}

std::vector<std::string> Form1::pcmdecoder(bool channelmap) const {
    const std::string threads = "threads=" + std::to_string(ProcessorCount());
    std::string filter = "format=s16le";
    if (channelmap && audchannels == 6) {
        filter += ",channels=6:6:0:0:1:1:3:2:5:3:4:4:2:5";
    }
    return audiodecoder({"-of",       "rawaudio",
                         "-o",        "-",
                         "-aid",      std::to_string(audioid),
                         "-oac",      "pcm",
                         "-channels", std::to_string(audchannels),
                         "-af",       filter,
                         "-srate",    "48000",
                         "-lavdopts", threads,
                         "-ovc",      "frameno",
                         "-noskip",   "-mc",
                         "0"},
                        true);
}

std::vector<std::string> Form1::ac3encoder() const {
    return {appdir + "/aften",
            "-raw_ch",
            std::to_string(audchannels),
            "-b",
            std::to_string(ac3bitrate),
            "-v",
            "0",
            "-wmax",
            "30",
            "-",
            tempFile(".ac3")};
}

int Form1::pipeinto(Monitor monitor, const std::vector<std::string>& decoder,
                    const std::vector<std::string>& encoder) {
    startprogress(monitor);
    const int code = ExecutePipe(decoder, encoder);
    endprogress(monitor);
    return code;
}

bool Form1::repairac3() {
    const bool downsample = column(colUse448) == "1" && abitrate > 448;
    const bool listed = tracklist_.find("|" + audiostream + "|") != std::string::npos;
    const std::string source = ToLower(thefilename);
    const bool mkv = source.size() >= 4 && source.compare(source.size() - 4, 4, ".mkv") == 0;
    if (!(mkv && audiotype == "ac3" && (downsample || !listed) &&
          (downsample || column(colTranscodeCodec) != "XviD" || nompeg2))) {
        return true;
    }
    if (downsample) {
        abitrate = 448;
        setstatus("Downsampling AC3");
    } else {
        setstatus("Repairing AC3");
    }
    if (abitrate < 128 || abitrate > 640) {
        abitrate = 448;
    }
    ac3bitrate = static_cast<int16_t>(abitrate);
    if (!roomfor(workdir, double(movielength) * abitrate * 126) || stopped()) {
        return false;
    }

    if (audchannels == 6) {
        // Some 5.1 tracks decode to stereo only; the encoder must be told what really comes.
        const std::string threads = "threads=" + std::to_string(ProcessorCount());
        ExecuteDos(audiodecoder({"-of",       "rawaudio",
                                 "-o",        "/dev/null",
                                 "-aid",      std::to_string(audioid),
                                 "-oac",      "pcm",
                                 "-channels", std::to_string(audchannels),
                                 "-af",       "format=s16le",
                                 "-srate",    "48000",
                                 "-lavdopts", threads,
                                 "-ovc",      "frameno",
                                 "-noskip",   "-mc",
                                 "0",         "-endpos",
                                 "1"},
                                false),
                   false);
        if (stopped()) {
            return false;
        }
        std::istringstream log(readrunlog(false));
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("AUDIO:", 0) == 0 && line.find(", 2 ch,") != std::string::npos) {
                audchannels = 2;
            }
        }
    }
    pipeinto(Monitor::ac3progress, pcmdecoder(false), ac3encoder());
    if (stopped()) {
        return false;
    }
    // A decoder or encoder that died leaves a file that ends part way through the film.
    if (toolfailed() || BigFileSize(tempFile(".ac3")) < 1) {
        failjob("Error Encoding AC3");
        return false;
    }
    audiotype = "badac3";
    return true;
}

bool Form1::convertaudio() {
    const std::string outputtype = column(colOutputType);
    const std::string transcodeDts = column(colTranscodeDts);
    const bool xvid = column(colTranscodeCodec) == "XviD" && !nompeg2;

    if (audiotype == "dts" && (abitrate == 768 || abitrate == 1536) && outputtype == "0" &&
        transcodeDts == "0" && !xvid) {
        setstatus("Patching DTS");
        useaudioext = "lpcm";
        if (!roomfor(workdir, double(movielength) * audchannels * 98304)) {
            return false;
        }
        audchannels = 2;
        if (stopped()) {
            return false;
        }
        const std::string threads = "threads=" + std::to_string(ProcessorCount());
        pipeinto(Monitor::pcmprogress,
                 audiodecoder({"-of", "rawaudio", "-o", "-", "-aid", std::to_string(audioid),
                               "-oac", "copy", "-channels", std::to_string(audchannels),
                               "-lavdopts", threads, "-ovc", "frameno", "-noskip", "-mc", "0"},
                              true),
                 {appdir + "/dtsinpcm", "-", tempFile(".lpcm"), "-b", std::to_string(abitrate)});
        if (stopped()) {
            return false;
        }
        if (toolfailed() || BigFileSize(tempFile(".lpcm")) < 1) {
            failjob("Error patching DTS");
            return false;
        }
        return true;
    }

    if (!(audiotype == "aac" || audiotype == "vorbis" || audiotype == "mpeg/l3" ||
          (audiotype == "dts" && (outputtype == "0" || transcodeDts == "1")))) {
        return true;  // AC3 as it is or encoded again, or DTS kept for an AVCHD output
    }
    if (audchannels == 6) {
        ac3bitrate = column(colUse448) == "1" ? 448 : 640;
    } else {
        ac3bitrate = 384;
    }
    const bool lpcm = column(colUsePcm) != "0";
    useaudioext = lpcm ? "lpcm" : "ac3";
    const double need = double(movielength) * (lpcm ? audchannels * 98304.0 : ac3bitrate * 126.0);
    setstatus(ToUpper(audiotype) + " to " + ToUpper(useaudioext));
    if (!roomfor(workdir, need) || stopped()) {
        return false;
    }
    const std::string failure = "Error converting to " + ToUpper(useaudioext);
    const int code = lpcm ? pipeinto(Monitor::pcmprogress, pcmdecoder(true),
                                     {appdir + "/fixpcm", "-", tempFile(".lpcm"), "-i", "16", "-c",
                                      std::to_string(audchannels), "-s", "48000", "-le"})
                          : pipeinto(Monitor::ac3progress, pcmdecoder(false), ac3encoder());
    if (stopped()) {
        return false;
    }
    if (useretval && code != 0) {
        failerr = true;
    }
    if (toolfailed() || BigFileSize(tempFile("." + useaudioext)) < 1) {
        failjob(failure);
        return false;
    }
    return true;
}

}  // namespace korvane
