#include "converter/output/video_transcode.h"

#include <filesystem>

#include "common/external_tools.h"
#include "common/file_helpers.h"
#include "converter/job/temp_files.h"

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
    result.rates = PlanEncoderRates(in.settings);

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
    command.rates = result.rates;
    command.threads = in.threads;
    command.decoderthreads = in.subtitletrack ? 1 : in.threads;
    command.subtitleoptions = in.subtitleoptions;
    command.mendpos = in.mendpos;
    command.audiotype = in.audiotype;
    command.audioid = in.audioid;
    command.audiofile = TempFileName(in.workdir, in.fileprefix, "." + in.useaudioext);
    result.command = EncoderCommand(command);

    RemoveFile(result.encoded);
    if (context.stoprequested()) {
        result.status = StageStatus::Stopped;
        return result;
    }
    context.status("Transcoding Video");
    context.startprogress(Monitor::meprogress);
    const int code = context.run(result.command, false);
    context.endprogress(Monitor::meprogress);
    if (context.stoprequested()) {
        // The encoder was killed mid-file: what it wrote is no result.
        RemoveFile(result.encoded);
        result.status = StageStatus::Stopped;
        return result;
    }
    result.warning = in.useretval && code != 0;
    if (context.toolfailed() || BigFileSize(result.encoded) < 1) {
        RemoveFile(result.encoded);
        result.status = StageStatus::Failed;
        result.failure = "Error Transcoding video";
        // A missing encoder is named, with the package that brings it; otherwise the
        // encoder's own words, or ours when it ended quietly with an empty file.
        const std::string problem = ExternalToolProblemAt(in.mencoder);
        result.reason = !problem.empty()                ? problem
                        : !context.toolreason().empty() ? context.toolreason()
                                                        : "the encoder wrote nothing";
    }
    return result;
}

}  // namespace korvane
