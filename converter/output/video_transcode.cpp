#include "converter/output/video_transcode.h"

#include <algorithm>
#include <filesystem>

#include "common/external_tools.h"
#include "common/file_helpers.h"
#include "converter/job/temp_files.h"
#include "converter/output/subtitle_font_config.h"
#include "converter/output/tone_map_command.h"

namespace korvane {

namespace {

// Whether two paths name one file, also when neither exists yet.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) {
        return true;
    }
    const auto canonical = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
        return error ? std::filesystem::path(path).lexically_normal() : full;
    };
    return canonical(a) == canonical(b);
}

std::string SuffixFor(const std::string& codec) {
    if (codec == "MPEG-2") {
        return ".mpg";
    }
    if (codec.compare(0, 4, "x264") == 0) {
        return ".h264";
    }
    return ".mux.avi";
}

}  // namespace

std::string EncoderOutputPath(const std::string& workdir, const std::string& fileprefix,
                              const std::string& suffix, const std::string& source,
                              const std::string& destfilename) {
    // Cut like every temp name where a long source name would pass the file-name limit.
    const std::string wanted = TempFileName(workdir, fileprefix, suffix);
    const auto taken = [&](const std::string& path) {
        return SamePath(path, source) || SamePath(path, destfilename);
    };
    if (!taken(wanted)) {
        return wanted;
    }
    for (int n = 0;; ++n) {
        const std::string other = TempFileName(
            workdir, fileprefix,
            ".video" + (n == 0 ? std::string() : std::to_string(n)) + std::string(suffix));
        if (!taken(other)) {
            return other;
        }
    }
}

VideoTranscodeResult TranscodeVideo(StageContext& context, const VideoTranscodeInput& in) {
    VideoTranscodeResult result;
    result.destfilename = in.destfilename;
    result.muxfileext = in.muxfileext;

    const std::string& codec = in.settings.codec;
    if (codec == "XviD") {
        if (in.outputext == "Automatic") {
            result.destfilename =
                in.destfilename.substr(0, in.destfilename.size() - in.muxfileext.size()) + "avi";
            result.muxfileext = "avi";
        }
        RemoveFile(result.destfilename);
    }
    result.encoded = EncoderOutputPath(in.workdir, in.fileprefix, SuffixFor(codec), in.source,
                                       result.destfilename);

    EncoderCommandInput command;
    command.mencoder = in.mencoder;
    command.codec = codec;
    command.output = result.encoded;
    command.source = in.source;
    command.threads = in.threads;
    command.decoderthreads = in.subtitletrack ? 1 : in.threads;
    command.subtitleoptions = in.subtitleoptions;
    command.mendpos = in.mendpos;
    command.audiotype = in.audiotype;
    command.audioid = in.audioid;
    command.audiofile = TempFileName(in.workdir, in.fileprefix, "." + in.useaudioext);
    // An HDR source is decoded and tone-mapped by ffmpeg, which hands the encoder finished
    // SDR pictures. The encoder reads the pipe, not the source, so a subtitle track of the
    // source must come another way: a picture track is laid over the film by the decoder; a
    // text track was taken out into a file before (the subtitle preparation), which the encoder
    // draws as it draws a file beside the film. A text track still in the source (none should
    // be) keeps the old way: encoded from the source, only described as BT.709.
    //
    // A variable-rate source comes the same way, without the tone-mapping: the decoder reads
    // every picture's time and hands the encoder a fixed rate, repeating or dropping pictures,
    // where the encoder reading the source itself would count the pictures at one rate and
    // lose the sound.
    // So does a film written at another rate than its own: the decoder repeats or drops
    // pictures by their times, where the encoder without sound to follow would not.
    const bool overlay = in.subtitletrack && in.bitmapsubtitle >= 0;
    const bool tonemap = in.settings.tonemap && !in.settings.tonemapfrom.empty();
    const bool fixedrate = in.settings.vfr || !in.settings.outrate.empty();
    const bool piped = (tonemap || fixedrate) && (!in.subtitletrack || overlay);
    EncoderSettings settings = in.settings;
    settings.piped = piped;
    result.rates = PlanEncoderRates(settings);
    command.rates = result.rates;
    if (piped) {
        ToneMapInput decoder;
        decoder.ffmpeg = in.ffmpeg;
        decoder.source = in.source;
        decoder.transfer = tonemap ? in.settings.tonemapfrom : "";
        if (in.settings.scaled) {
            decoder.width = in.settings.vwidth;
            decoder.height = in.settings.vheight;
        }
        if (fixedrate) {
            decoder.framerate = result.rates.framerate;
        }
        // The decoder ends the pictures where the encoder would have stopped: an encoder that
        // quit early would leave the decoder writing into a closed pipe.
        const std::vector<std::string> endpos = OptionWords(in.mendpos);
        if (endpos.size() == 2) {
            decoder.duration = endpos[1];
        }
        decoder.threads = in.threads;
        if (overlay) {
            decoder.subtitle = in.bitmapsubtitle;
            // The decoder has drawn the track already; the encoder's pipe holds no subtitles.
            command.subtitleoptions.clear();
            command.decoderthreads = in.threads;
        }
        result.decoder = ToneMapDecoderCommand(decoder);
        command.piped = true;
        command.mendpos.clear();
    }
    result.command = EncoderCommand(command);
    // A styled script drawn from a file over the decoder's pictures: the MKV's attached fonts,
    // which the encoder cannot find in a pipe, come from the job's fonts folder.
    if (piped && !overlay &&
        std::find(command.subtitleoptions.begin(), command.subtitleoptions.end(), "-ass") !=
            command.subtitleoptions.end()) {
        result.command = WithFontConfig(
            result.command,
            WriteSubtitleFontConfig(TempFileName(in.workdir, in.fileprefix, kSubtitleFontsSuffix)));
    }

    RemoveFile(result.encoded);
    if (context.stoprequested()) {
        result.status = StageStatus::Stopped;
        return result;
    }
    context.status("Transcoding Video");
    context.startprogress(Monitor::meprogress);
    const int code = piped ? context.runpipe(result.decoder, result.command)
                           : context.run(result.command, false);
    context.endprogress(Monitor::meprogress);
    if (context.stoprequested()) {
        // The encoder was killed mid-file: what it wrote is no result.
        RemoveFile(result.encoded);
        result.status = StageStatus::Stopped;
        return result;
    }
    // A decoder that failed or died leaves the encoder a cut-off film that it closes as if
    // it were whole.
    const bool decoderfailed = piped && code != 0;
    result.warning = !piped && in.useretval && code != 0;
    if (context.toolfailed() || decoderfailed || BigFileSize(result.encoded) < 1) {
        RemoveFile(result.encoded);
        result.status = StageStatus::Failed;
        result.failure = "Error Transcoding video";
        // A missing encoder is named, with the package that brings it; otherwise the
        // encoder's own words, or ours when it ended quietly with an empty file.
        std::string problem = ExternalToolProblemAt(in.mencoder);
        if (problem.empty() && piped) {
            problem = ExternalToolProblemAt(in.ffmpeg);
        }
        const std::string decoderwords =
            code > 128 ? "the decoder (ffmpeg) was ended by signal " + std::to_string(code - 128)
                       : "the decoder (ffmpeg) exited with " + std::to_string(code);
        result.reason = !problem.empty()                         ? problem
                        : !context.toolfailed() && decoderfailed ? decoderwords
                        : !context.toolreason().empty()          ? context.toolreason()
                        : decoderfailed                          ? decoderwords
                                                                 : "the encoder wrote nothing";
    }
    return result;
}

}  // namespace korvane
