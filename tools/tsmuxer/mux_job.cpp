#include "mux_job.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "es/es_audio.h"
#include "es/es_lpcm.h"
#include "es/es_mpeg2.h"
#include "es/h264/es_h264.h"
#include "input/reader_lavf.h"
#include "mux_description.h"
#include "mux_error.h"
#include "ts/ts_file_writer.h"
#include "ts/ts_packetizer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tsmuxer {

namespace {

// Every stream starts one second into the output clock (plus any negative audio shift), so that
// early decoding times and the first PCR stay positive.
constexpr int64_t kStartTime = kClock;

struct OutputStream {
    const StreamLine* line = nullptr;
    std::unique_ptr<MuxTrack> track;
    int index = 0;
    int64_t origin = kNoTime;
    int64_t offset = 0;
    EsFrame pending;
    bool has = false;
};

AVCodecID ExpectedCodec(Codec codec) {
    switch (codec) {
        case Codec::H264:
            return AV_CODEC_ID_H264;
        case Codec::Mpeg2:
            return AV_CODEC_ID_MPEG2VIDEO;
        case Codec::Ac3:
            return AV_CODEC_ID_AC3;
        case Codec::Dts:
            return AV_CODEC_ID_DTS;
        default:
            return AV_CODEC_ID_NONE;
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw MuxError("cannot read the mux description \"" + path + "\"");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool IsSourcePacketFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".m2ts" || ext == ".mts";
}

class Progress {
  public:
    explicit Progress(std::ostream& out) : out_(out) {}
    void show(double fraction) {
        const int tenths = int(std::clamp(fraction, 0.0, 1.0) * 1000);
        if (tenths != shown_) {
            shown_ = tenths;
            char line[32];
            std::snprintf(line, sizeof line, "%.1f%% complete\n", tenths / 10.0);
            out_ << line << std::flush;
        }
    }

  private:
    std::ostream& out_;
    int shown_ = -1;
};

class MuxRun {
  public:
    MuxRun(const std::string& outputPath, std::ostream& out) : outputPath_(outputPath), out_(out) {}

    void run(const MuxDescription& description);
    void abandon() {
        if (writer_) {
            writer_->abandon();
        }
    }

  private:
    void check(const MuxDescription& description);
    std::unique_ptr<MuxTrack> openTrack(const StreamLine& line);
    LavfSource& sourceFor(const StreamLine& line);
    double fraction() const;

    std::string outputPath_;
    std::ostream& out_;
    std::map<std::string, std::unique_ptr<LavfSource>> sources_;
    std::vector<OutputStream> streams_;
    std::unique_ptr<TsFileWriter> writer_;
};

void MuxRun::check(const MuxDescription& description) {
    if (!description.options.treeOption.empty()) {
        throw MuxError(description.options.treeOption +
                       ": Blu-ray/AVCHD disc trees are not supported by this version; only "
                       "transport-stream files (.ts, .m2ts) can be written");
    }
    int videos = 0;
    for (const auto& line : description.streams) {
        const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
        switch (line.codec) {
            case Codec::TextSubtitle:
                throw MuxError(where +
                               "S_TEXT/UTF8 text subtitles are not supported by this "
                               "version (they need Blu-ray/AVCHD output)");
            case Codec::Aac:
            case Codec::Mp3:
                throw MuxError(where + line.codecText +
                               " cannot be muxed; convert the audio to AC3 first");
            case Codec::H264:
            case Codec::Mpeg2:
                ++videos;
                break;
            default:
                break;
        }
    }
    if (videos != 1) {
        throw MuxError(videos == 0 ? "the mux description has no video stream"
                                   : "the mux description has more than one video stream");
    }
}

LavfSource& MuxRun::sourceFor(const StreamLine& line) {
    auto& source = sources_[line.path];
    if (!source) {
        try {
            source = std::make_unique<LavfSource>(line.path);
        } catch (const MuxError& e) {
            sources_.erase(line.path);
            throw MuxError("line " + std::to_string(line.lineNumber) + ": " + e.what());
        }
    }
    return *source;
}

std::unique_ptr<MuxTrack> MuxRun::openTrack(const StreamLine& line) {
    const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
    if (::access(line.path.c_str(), R_OK) != 0) {
        throw MuxError(where + "file \"" + line.path + "\" not found or not readable");
    }
    if (line.codec == Codec::Lpcm) {
        if (line.track && *line.track != 1) {
            throw MuxError(where + "track " + std::to_string(*line.track) + " not found in \"" +
                           line.path + "\"");
        }
        try {
            return std::make_unique<LpcmTrack>(line.path);
        } catch (const MuxError& e) {
            throw MuxError(where + e.what());
        }
    }
    LavfSource& source = sourceFor(line);
    const AVCodecID expected = ExpectedCodec(line.codec);
    AVStream* stream = nullptr;
    if (line.track) {
        stream = source.findTrack(*line.track);
        if (!stream) {
            throw MuxError(where + "track " + std::to_string(*line.track) + " not found in \"" +
                           line.path + "\"");
        }
        if (stream->codecpar->codec_id != expected) {
            throw MuxError(where + "track " + std::to_string(*line.track) + " of \"" + line.path +
                           "\" is " + avcodec_get_name(stream->codecpar->codec_id) + ", not " +
                           line.codecText);
        }
    } else {
        for (unsigned i = 0; i < source.context()->nb_streams && !stream; ++i) {
            if (source.context()->streams[i]->codecpar->codec_id == expected) {
                stream = source.context()->streams[i];
            }
        }
        if (!stream) {
            throw MuxError(where + "no " + line.codecText + " stream in \"" + line.path + "\"");
        }
    }
    switch (line.codec) {
        case Codec::H264: {
            H264Options options;
            options.levelIdc = line.levelIdc;
            options.insertSei = line.insertSei;
            options.continuousSps = line.continuousSps;
            if (line.fps) {
                options.frameRate = *line.fps;
            }
            return std::make_unique<H264Track>(source, stream, options);
        }
        case Codec::Mpeg2:
            return std::make_unique<Mpeg2Track>(source, stream,
                                                line.fps ? *line.fps : AVRational{0, 1});
        case Codec::Ac3:
            return std::make_unique<AudioTrack>(source, stream, &ParseAc3Frame,
                                                StreamLabel{TrackKind::Audio, 0x81, 0xBD, 0});
        case Codec::Dts:
            return std::make_unique<AudioTrack>(source, stream, &ParseDtsFrame,
                                                StreamLabel{TrackKind::Audio, 0x82, 0xBD, 0});
        default:
            throw MuxError(where + line.codecText + " cannot be muxed");
    }
}

double MuxRun::fraction() const {
    int64_t read = 0, total = 0;
    for (const auto& [path, source] : sources_) {
        read += source->bytesRead();
        total += source->fileSize();
    }
    return total > 0 ? double(read) / double(total) : 0.0;
}

void MuxRun::run(const MuxDescription& description) {
    check(description);
    int64_t earliestShift = 0;
    for (const auto& line : description.streams) {
        OutputStream stream;
        stream.line = &line;
        stream.track = openTrack(line);
        earliestShift = std::min(earliestShift, line.timeshift);
        streams_.push_back(std::move(stream));
    }
    // Video first, so that it gets the first PID of its kind and leads the PMT.
    std::stable_sort(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
        return a.track->label().kind == TrackKind::Video &&
               b.track->label().kind != TrackKind::Video;
    });

    TsSettings settings;
    settings.sourcePackets = IsSourcePacketFile(outputPath_);
    settings.pcrOnOwnPid = description.options.noPcrOnVideoPid;
    settings.extendedAudioId = description.options.newAudioPes;
    writer_ = std::make_unique<TsFileWriter>(outputPath_, description.options.splitBytes);
    TsPacketizer packetizer(settings, *writer_);

    for (auto& stream : streams_) {
        stream.index = packetizer.addStream(stream.track->label());
        stream.has = stream.track->next(stream.pending);
        if (!stream.has) {
            throw MuxError("line " + std::to_string(stream.line->lineNumber) +
                           ": no frames could be read from \"" + stream.line->path + "\"");
        }
        // Each stream starts at the same output time; timeshift moves the audio from there.
        stream.origin = stream.pending.pts;
        stream.offset = kStartTime - earliestShift + stream.line->timeshift - stream.origin;
    }

    Progress progress(out_);
    progress.show(0);
    uint64_t frames = 0;
    for (;;) {
        OutputStream* next = nullptr;
        int64_t best = INT64_MAX;
        for (auto& stream : streams_) {
            if (!stream.has) {
                continue;
            }
            const int64_t send =
                packetizer.sendTime(stream.index, stream.pending.dts + stream.offset);
            if (send < best) {
                best = send;
                next = &stream;
            }
        }
        if (!next) {
            break;
        }
        next->pending.pts += next->offset;
        next->pending.dts += next->offset;
        packetizer.writeFrame(next->index, next->pending);
        next->has = next->track->next(next->pending);
        if (++frames % 64 == 0) {
            progress.show(fraction());
        }
    }
    writer_->finish();
    if (writer_->cutOutsideEntryPoint()) {
        std::fprintf(stderr,
                     "warning: a group of pictures is larger than the split size; a part "
                     "was cut where no picture starts\n");
    }
    progress.show(1.0);
}

}  // namespace

int RunMux(const std::string& descriptionPath, const std::string& outputPath, std::ostream& out,
           std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    MuxRun run(outputPath, out);
    try {
        const MuxDescription description = ParseMuxDescription(ReadText(descriptionPath));
        for (const auto& warning : description.warnings) {
            err << "warning: " << warning << "\n";
        }
        run.run(description);
    } catch (const std::exception& e) {
        run.abandon();
        err << "error: " << e.what() << "\n";
        return 1;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    out << "Mux successful complete.\n";
    out << "Muxing time: " << seconds << " sec\n" << std::flush;
    return 0;
}

}  // namespace tsmuxer
