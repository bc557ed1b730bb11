// The audio chain: an AC3 track the muxer cannot read, or one too rich for the player, is
// encoded again; DTS is carried inside PCM or converted; every other codec the chain knows
// (AAC, Vorbis, MP3, E-AC3, TrueHD, FLAC, Opus, PCM, MP2) becomes AC3 or LPCM. Every run decodes
// with mencoder into a pipe that feeds one of the small encoders.

#include <sstream>

#include "common/file_helpers.h"
#include "common/system_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/audio_codecs.h"
#include "converter/job/worker.h"

namespace korvane {

namespace {

using Args = std::vector<std::string>;

// Copies the options in order; each flag and its value stay neighbours, which the tools' command
// lines need.
void Append(Args& args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
}

// mencoder, quiet, decoding the chosen audio track of the source; `output` holds the options
// between the program and the decoder's common ending.
std::vector<std::string> audiodecoder(const Form1& job, const AnalysisFacts& analysis,
                                      const std::vector<std::string>& output, bool quiet) {
    Args args = {job.appdir + "/mencoder", "-noconfig", "all"};
    if (quiet) {
        Append(args, {"-msglevel", "all=-1", "-really-quiet"});
    }
    Append(args, output);
    // The frame-rate options of a variable-rate source, then the source itself.
    std::istringstream words(analysis.fpsopts);
    // The options arrive as one string and are split at white space, so each word becomes an
    // argument of its own. An empty string adds nothing.
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    args.push_back(job.thefilename);
    return args;
}

// Builds the decoding half of a pipe: raw 16-bit samples at 48 kHz on standard output. Raw samples
// carry no header, so the encoder at the other end has to be told the same channel count, sample
// size and rate by its own arguments.
std::vector<std::string> pcmdecoder(const Form1& job, const AnalysisFacts& analysis,
                                    bool channelmap) {
    const std::string threads = "threads=" + std::to_string(ProcessorCount());
    // A 7.1 track is decoded whole and folded into 5.1 before anything else.
    std::string filter = DownmixFilter(analysis.sourcechannels, job.audchannels) + "format=s16le";
    // In mencoder's channels filter the first 6 is the output count and the second the number of
    // routes, followed by from:to pairs: 0 and 1 stay, 3 goes to 2, 5 to 3, 4 stays and 2 goes to
    // 5. Only the LPCM path asks for this order; the AC3 path hands over the channels as decoded.
    if (channelmap && job.audchannels == 6) {
        filter += ",channels=6:6:0:0:1:1:3:2:5:3:4:4:2:5";
    }
    // This may be 8 while job.audchannels is 6. The filter above then folds the samples, so the
    // encoder still receives the 6 channels it is told about.
    const int decoded = DecodedChannels(analysis.sourcechannels, job.audchannels);
    return audiodecoder(job, analysis, {"-of",       "rawaudio",
                                        "-o",        "-",
                                        "-aid",      std::to_string(job.audioid),
                                        "-oac",      "pcm",
                                        "-channels", std::to_string(decoded),
                                        "-af",       filter,
                                        "-srate",    "48000",
                                        "-lavdopts", threads,
                                        "-ovc",      "frameno",
                                        "-noskip",   "-mc",
                                        "0"},
                        true);
}

// Reads the samples from standard input ("-") and writes the job's .ac3 file. The caller must have
// settled audchannels and ac3bitrate before this is called, because both are copied into the
// arguments here.
std::vector<std::string> ac3encoder(const Form1& job) {
    return {job.appdir + "/aften",
            "-raw_ch",
            std::to_string(job.audchannels),
            "-b",
            std::to_string(job.ac3bitrate),
            "-v",
            "0",
            "-wmax",
            "30",
            "-",
            job.tempFile(".ac3")};
}

}  // namespace

// Answers true when the track needs no work or was encoded again, and false when the job was
// stopped, lacks room or failed. It changes abitrate, and audchannels where the trial run shows
// stereo, so later steps see the new track's values.
bool repairac3(Form1& job, const AnalysisFacts& analysis) {
    // With the 448 setting on, a 640 kbit/s track is downsampled, while one at exactly 448 is not.
    const bool downsample = job.column(colUse448) == "1" && job.abitrate > 448;
    // The bars on both sides make this a match of the whole id: track 1 is not found inside
    // "|11|".
    const bool listed = analysis.tracklist.find("|" + job.audiostream + "|") != std::string::npos;
    const std::string source = ToLower(job.thefilename);
    const bool mkv = source.size() >= 4 && source.compare(source.size() - 4, 4, ".mkv") == 0;
    // A track missing from the listing is left alone when the video goes to XviD, unless nompeg2
    // is set. Downsampling does not depend on the video codec.
    if (!(mkv && job.audiotype == "ac3" && (downsample || !listed) &&
          (downsample || job.column(colTranscodeCodec) != "XviD" || job.nompeg2))) {
        return true;
    }
    if (downsample) {
        job.abitrate = 448;
        job.setstatus("Downsampling AC3");
    } else {
        job.setstatus("Repairing AC3");
    }
    // A rate outside 128 to 640, such as an unreported 0, is replaced before it reaches the
    // encoder and the room estimate.
    if (job.abitrate < 128 || job.abitrate > 640) {
        job.abitrate = 448;
    }
    job.ac3bitrate = static_cast<int16_t>(job.abitrate);
    // One kbit/s is 125 bytes a second, so 126 leaves a little spare: two hours at 448 kbit/s ask
    // for about 406 MB.
    if (!job.roomfor(job.workdir, double(job.movielength) * job.abitrate * 126) || job.stopped()) {
        return false;
    }

    if (job.audchannels == 6) {
        // Some 5.1 tracks decode to stereo only; the encoder must be told what really comes.
        const std::string threads = "threads=" + std::to_string(ProcessorCount());
        // A trial run of one second ("-endpos 1") whose sound is thrown away. It is not quiet,
        // because the loop below reads the decoder's "AUDIO:" line from its log.
        job.ExecuteDos(audiodecoder(job, analysis, {"-of",       "rawaudio",
                                                    "-o",        "/dev/null",
                                                    "-aid",      std::to_string(job.audioid),
                                                    "-oac",      "pcm",
                                                    "-channels", std::to_string(job.audchannels),
                                                    "-af",       "format=s16le",
                                                    "-srate",    "48000",
                                                    "-lavdopts", threads,
                                                    "-ovc",      "frameno",
                                                    "-noskip",   "-mc",
                                                    "0",         "-endpos",
                                                    "1"},
                                    false),
                       false);
        if (job.stopped()) {
            return false;
        }
        std::istringstream log(job.readrunlog(false));
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("AUDIO:", 0) == 0 && line.find(", 2 ch,") != std::string::npos) {
                job.audchannels = 2;
            }
        }
    }
    // Both command lines are built only now, so decoder and encoder share the channel count the
    // trial run may have corrected.
    job.pipeinto(Monitor::ac3progress, pcmdecoder(job, analysis, false), ac3encoder(job));
    if (job.stopped()) {
        return false;
    }
    // A decoder or encoder that died leaves a file that ends part way through the film.
    if (job.toolfailed() || BigFileSize(job.tempFile(".ac3")) < 1) {
        job.failjob("Error Encoding AC3", job.toolreason());
        return false;
    }
    job.audiotype = "badac3";
    return true;
}

// Takes one of three ways: DTS packed unchanged into PCM, a conversion to LPCM or AC3, or no work
// at all, which also answers true.
bool convertaudio(Form1& job, const AnalysisFacts& analysis) {
    const std::string outputtype = job.column(colOutputType);
    const std::string transcodeDts = job.column(colTranscodeDts);
    const bool xvid = job.column(colTranscodeCodec) == "XviD" && !job.nompeg2;

    if (job.audiotype == "dts" && IsReceiverDtsRate(job.abitrate) && outputtype == "0" &&
        transcodeDts == "0" && !xvid) {
        job.setstatus("Patching DTS");
        job.useaudioext = "lpcm";
        // Sized before audchannels is set to 2, so a 5.1 track reserves 6 x 98304 bytes for each
        // second.
        if (!job.roomfor(job.workdir, double(job.movielength) * job.audchannels * 98304)) {
            return false;
        }
        job.audchannels = 2;
        if (job.stopped()) {
            return false;
        }
        const std::string threads = "threads=" + std::to_string(ProcessorCount());
        // With "-oac copy" the DTS frames pass through undecoded and dtsinpcm wraps them, so no
        // sample filter may be used here.
        job.pipeinto(
            Monitor::pcmprogress,
            audiodecoder(job, analysis,
                         {"-of", "rawaudio", "-o", "-", "-aid", std::to_string(job.audioid), "-oac",
                          "copy", "-channels", std::to_string(job.audchannels), "-lavdopts",
                          threads, "-ovc", "frameno", "-noskip", "-mc", "0"},
                         true),
            {job.appdir + "/dtsinpcm", "-", job.tempFile(".lpcm"), "-b",
             std::to_string(job.abitrate)});
        if (job.stopped()) {
            return false;
        }
        if (job.toolfailed() || BigFileSize(job.tempFile(".lpcm")) < 1) {
            job.failjob("Error patching DTS", job.toolreason());
            return false;
        }
        return true;
    }

    // DTS that the branch above did not take, for instance at another bit rate, is converted here
    // when the output type is "0" or its transcoding is switched on.
    if (!(IsConvertedAudio(job.audiotype) ||
          (job.audiotype == "dts" && (outputtype == "0" || transcodeDts == "1")))) {
        return true;  // AC3 as it is or encoded again, or DTS kept for an AVCHD output
    }
    if (job.audchannels == 6) {
        job.ac3bitrate = job.column(colUse448) == "1" ? 448 : 640;
    } else {
        job.ac3bitrate = 384;
    }
    const bool lpcm = job.column(colUsePcm) != "0";
    job.useaudioext = lpcm ? "lpcm" : "ac3";
    // 16-bit sound at 48 kHz is 96000 bytes a second for each channel, rounded up to 98304. Two
    // hours of 5.1 need about 4.2 GB as LPCM, but 0.58 GB as AC3 at 640 kbit/s.
    const double need =
        double(job.movielength) * (lpcm ? job.audchannels * 98304.0 : job.ac3bitrate * 126.0);
    job.setstatus(AudioCodecName(job.audiotype) + " to " + ToUpper(job.useaudioext));
    if (!job.roomfor(job.workdir, need) || job.stopped()) {
        return false;
    }
    const std::string failure = "Error converting to " + ToUpper(job.useaudioext);
    // The sample size, rate and byte order given to fixpcm repeat what pcmdecoder produces; change
    // them together.
    const int code =
        lpcm
            ? job.pipeinto(Monitor::pcmprogress, pcmdecoder(job, analysis, true),
                           {job.appdir + "/fixpcm", "-", job.tempFile(".lpcm"), "-i", "16", "-c",
                            std::to_string(job.audchannels), "-s", "48000", "-le"})
            : job.pipeinto(Monitor::ac3progress, pcmdecoder(job, analysis, false), ac3encoder(job));
    if (job.stopped()) {
        return false;
    }
    // A bad exit code alone only marks the job; the check below decides whether it fails.
    if (job.useretval && code != 0) {
        job.failerr = true;
    }
    if (job.toolfailed() || BigFileSize(job.tempFile("." + job.useaudioext)) < 1) {
        job.failjob(failure, job.toolreason());
        return false;
    }
    return true;
}

}  // namespace korvane
