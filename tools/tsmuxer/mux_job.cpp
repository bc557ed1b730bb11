/*
 * Turns a parsed mux description into one transport stream, its split parts or a disc tree. RunMux
 * parses the description and hands it to a MuxRun, which opens one track per description line,
 * shifts all of them onto a common output clock and merges their frames by send time through the
 * packetizer into the file writer. For a disc tree, the writer reports its clips as it goes, and
 * the playlist, clip info and index files are built from them once writing has finished. Failures
 * travel as exceptions up to RunMux, which discards the partial output.
 */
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

#include "bluray/bluray_tree.h"
#include "bluray/chapter_marks.h"
#include "bluray/clip_info_writer.h"
#include "bluray/navigation_writer.h"
#include "bluray/playlist_writer.h"
#include "bluray/tree_stream.h"
#include "es/es_audio.h"
#include "es/es_lpcm.h"
#include "es/es_mpeg2.h"
#include "es/es_pgs.h"
#include "es/es_pgs_vobsub.h"
#include "es/h264/es_h264.h"
#include "input/reader_lavf.h"
#include "mux_description.h"
#include "mux_error.h"
#include "pgs/ass_script.h"
#include "pgs/pgs_track.h"
#include "pgs/srt_reader.h"
#include "pgs/text_style.h"
#include "ts/ts_file_writer.h"
#include "ts/ts_packetizer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tsmuxer {

namespace {

// Every stream starts one second into the output clock (plus any negative audio shift), so that
// early decoding times and the first PCR stay positive; "--start-time=" moves it.
constexpr int64_t kStartTime = kClock;

// One input of the merge in MuxRun::run. It holds a single frame read ahead, so the loop can
// compare streams without buffering more of any of them.
struct OutputStream {
    // Points into the MuxDescription passed to run(), so it is valid only as long as that
    // description lives.
    const StreamLine* line = nullptr;
    std::unique_ptr<MuxTrack> track;
    // The packetizer's number for this stream, which is what its sendTime, writeFrame and pid
    // calls take. It is set when the stream is added there, after sorting.
    int index = 0;
    int64_t origin = kNoTime;
    // Added to source times to get output times. It is applied to a frame only when that frame is
    // written, so `pending` stays on the source clock until then.
    int64_t offset = 0;
    EsFrame pending;
    bool has = false;
    TreeStream tree;  // how a disc tree's playlist and clip info describe it
};

// The FFmpeg codec a source stream must have to serve a description line. Kinds that openTrack
// handles before it looks for a stream in a shared source need no entry and fall to the default.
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

// Reads the file whole and in binary, so line ends arrive unchanged. An empty file gives an empty
// string rather than an error; only a file that cannot be opened throws.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw MuxError("cannot read the mux description \"" + path + "\"");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Tells from the output name whether packets are written as source packets. The extension is
// lowered first, so "movie.M2TS" counts the same as "movie.m2ts"; a name without an extension
// gives false.
bool IsSourcePacketFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".m2ts" || ext == ".mts";
}

// Prints a progress line only when the shown tenth of a percent changes, so callers may report as
// often as they like.
class Progress {
  public:
    explicit Progress(std::ostream& out) : out_(out) {}
    void show(double fraction) {
        // Works in thousandths, cut off rather than rounded: 0.4567 becomes 456 and prints as
        // "45.6% complete". The clamp keeps the result within 0 to 1000 whatever the byte counts
        // say.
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
    // Below any real value, so the first call prints even when it reports 0.
    int shown_ = -1;
};

// The state of a single run. Streams and clips are appended and never cleared, so an object serves
// for one call of run().
class MuxRun {
  public:
    MuxRun(const std::string& outputPath, std::ostream& out) : outputPath_(outputPath), out_(out) {}

    void run(const MuxDescription& description);
    // Discards what has been written after a failure. Either member can still be null, since an
    // error in the description or in opening an input comes before both are created. The writer
    // goes first, as its clips lie at paths the tree gave out.
    void abandon() {
        if (writer_) {
            writer_->abandon();
        }
        if (tree_) {
            tree_->abandon();
        }
    }

  private:
    void check(const MuxDescription& description);
    std::unique_ptr<MuxTrack> openTrack(const StreamLine& line, TreeStream& tree);
    void writeTreeDatabase(const MuxDescription& description, const TsPacketizer& packetizer);
    LavfSource& sourceFor(const StreamLine& line);
    double fraction() const;

    std::string outputPath_;
    std::ostream& out_;
    // One shared reader per path, so that video and audio lines naming the same file take their
    // packets from a single pass over it. Text and PGS tracks open readers of their own and do not
    // appear here.
    std::map<std::string, std::unique_ptr<LavfSource>> sources_;
    std::vector<OutputStream> streams_;
    std::unique_ptr<TsFileWriter> writer_;
    std::unique_ptr<BlurayTree> tree_;
    // Filled through the writer's onClip callback, in the order the clips are reported, and only
    // when a disc tree is written.
    std::vector<ClipIndex> clips_;
};

// A text track drawn as PGS, announced with the subtitle kind so that the packetizer gives it
// a PID from 0x1200 and the playlist a PG entry.
class SubtitleTrack : public MuxTrack {
  public:
    explicit SubtitleTrack(std::unique_ptr<MuxTrack> inner) : inner_(std::move(inner)) {}
    bool next(EsFrame& frame) override { return inner_->next(frame); }
    StreamLabel label() const override {
        StreamLabel label = inner_->label();
        label.kind = TrackKind::Subtitle;
        return label;
    }
    int64_t frameDuration() const override { return inner_->frameDuration(); }

  private:
    std::unique_ptr<MuxTrack> inner_;
};

// The cues of a source's text track: one per packet, on the source's 90 kHz clock. A reader of
// its own, so that the cues spread over the whole file are read without holding back the
// video and audio packets around them.
std::vector<SubtitleCue> ReadTextTrack(const StreamLine& line, std::string& lang) {
    const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
    LavfSource source(line.path);
    AVStream* stream = source.findTrack(*line.track);
    if (!stream) {
        throw MuxError(where + "track " + std::to_string(*line.track) + " not found in \"" +
                       line.path + "\"");
    }
    const AVCodecID codec = stream->codecpar->codec_id;
    if (codec != AV_CODEC_ID_SUBRIP && codec != AV_CODEC_ID_TEXT) {
        throw MuxError(where + "track " + std::to_string(*line.track) + " of \"" + line.path +
                       "\" is " + avcodec_get_name(codec) + ", not S_TEXT/UTF8");
    }
    // This is the raw tag; openTrack turns it into a language code, and uses it only when the
    // description line names no language.
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "language", nullptr, 0);
    lang = tag ? tag->value : "";
    source.want(stream->index);
    std::vector<SubtitleCue> cues;
    const AVRational clock{1, int(kClock)};
    while (PacketPtr packet = source.next(stream->index)) {
        // A cue needs a start, a length and some text; a packet lacking one of them is dropped
        // instead of failing the run.
        if (packet->pts == AV_NOPTS_VALUE || packet->duration <= 0 || packet->size <= 0) {
            continue;
        }
        const int64_t start = av_rescale_q(packet->pts, stream->time_base, clock);
        // The end is rescaled from the summed time, not from the duration alone, so a cue that
        // ends where the next begins lands on the same tick after rounding. With a millisecond
        // time base, pts 1500 and duration 2000 give 135000 and 315000.
        const int64_t end = av_rescale_q(packet->pts + packet->duration, stream->time_base, clock);
        cues.push_back(
            {start, end,
             std::string(reinterpret_cast<const char*>(packet->data), size_t(packet->size))});
    }
    return cues;
}

std::string StreamLanguage(const StreamLine& line, const AVStream* stream);

// The segments of a source's PGS track, read whole by a reader of its own as the text tracks
// are; `lang` gets the track's language.
std::vector<PgsSegmentFrame> ReadPgsTrack(const StreamLine& line, std::string& lang) {
    const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
    LavfSource source(line.path);
    AVStream* stream = nullptr;
    if (line.track) {
        stream = source.findTrack(*line.track);
    } else {
        // Without a track number the first PGS stream is taken. VobSub streams are not looked for
        // here, so a VobSub track has to be named by its number.
        for (unsigned i = 0; i < source.context()->nb_streams && !stream; ++i) {
            if (source.context()->streams[i]->codecpar->codec_id == AV_CODEC_ID_HDMV_PGS_SUBTITLE) {
                stream = source.context()->streams[i];
            }
        }
    }
    if (!stream) {
        throw MuxError(where + "no S_HDMV/PGS track in \"" + line.path + "\"");
    }
    // VobSub pictures are converted to PGS segments here, so the caller gets the same kind of data
    // for both formats.
    if (stream->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
        lang = StreamLanguage(line, stream);
        return VobSubAsPgs(source, stream, DiscFrameOf(source));
    }
    // Only a track chosen by number can fail this test, since the search above accepts nothing but
    // PGS; that is why the message can use line.track without checking it.
    if (stream->codecpar->codec_id != AV_CODEC_ID_HDMV_PGS_SUBTITLE) {
        throw MuxError(where + "track " + std::to_string(*line.track) + " of \"" + line.path +
                       "\" is " + avcodec_get_name(stream->codecpar->codec_id) +
                       ", not S_HDMV/PGS");
    }
    lang = StreamLanguage(line, stream);
    source.want(stream->index);
    std::vector<PgsSegmentFrame> segments;
    const AVRational clock{1, int(kClock)};
    while (PacketPtr packet = source.next(stream->index)) {
        if (packet->pts == AV_NOPTS_VALUE || packet->size <= 0) {
            continue;
        }
        const int64_t pts = av_rescale_q(packet->pts, stream->time_base, clock);
        // One packet can carry several segments; they are split apart, with the packet's single
        // time passed along, because an output frame holds one segment.
        for (PgsSegmentFrame& segment : SplitPgsBlock(packet->data, size_t(packet->size), pts)) {
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

// The language in the description wins over the source's tag, and with neither an empty string
// goes to LanguageCode. `stream` may be null, as it is for LPCM files, which have no tags to ask.
std::string StreamLanguage(const StreamLine& line, const AVStream* stream) {
    if (!line.lang.empty()) {
        return LanguageCode(line.lang);
    }
    const AVDictionaryEntry* tag =
        stream ? av_dict_get(stream->metadata, "language", nullptr, 0) : nullptr;
    return LanguageCode(tag ? tag->value : "");
}

// Three classes only: 1 channel gives mono, 2 give stereo and 6 give multi. A count of 0 also
// falls under mono.
uint8_t AudioFormatFor(int channels) {
    return channels <= 1 ? kAudioMono : channels == 2 ? kAudioStereo : kAudioMulti;
}

// Picks the highest class the rate reaches: 192000 gives kRate192k, 96000 gives kRate96k, and
// anything lower gives kRate48k.
uint8_t SampleRateCodeFor(int rate) {
    return rate >= 192000 ? kRate192k : rate >= 96000 ? kRate96k : kRate48k;
}

// Rejects a description that cannot be muxed before any input is opened. Exactly one video stream
// is required, because the subtitle offsets and the disc tree's files are taken from the first
// entry of streams_, which has to be the video.
void MuxRun::check(const MuxDescription& description) {
    int videos = 0;
    for (const auto& line : description.streams) {
        const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
        switch (line.codec) {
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
    // The lookup inserts an empty entry for a new path. The map owns readers through pointers, so
    // a returned reference stays good when later paths are added.
    auto& source = sources_[line.path];
    if (!source) {
        try {
            source = std::make_unique<LavfSource>(line.path);
        } catch (const MuxError& e) {
            // Takes the empty entry out again, as fraction() dereferences every reader in the map
            // without a check.
            sources_.erase(line.path);
            throw MuxError("line " + std::to_string(line.lineNumber) + ": " + e.what());
        }
    }
    return *source;
}

// Opens the track for one description line and fills `tree` with what the disc files say about it.
// LPCM, text and PGS inputs return early with readers of their own; the rest go through the shared
// source. The PID is not known yet, so writeTreeDatabase sets it later.
std::unique_ptr<MuxTrack> MuxRun::openTrack(const StreamLine& line, TreeStream& tree) {
    const std::string where = "line " + std::to_string(line.lineNumber) + ": ";
    if (::access(line.path.c_str(), R_OK) != 0) {
        throw MuxError(where + "file \"" + line.path + "\" not found or not readable");
    }
    if (line.codec == Codec::Lpcm) {
        // An LPCM file counts as having a single track, so only number 1, or no number, is
        // accepted.
        if (line.track && *line.track != 1) {
            throw MuxError(where + "track " + std::to_string(*line.track) + " not found in \"" +
                           line.path + "\"");
        }
        try {
            auto track = std::make_unique<LpcmTrack>(line.path);
            tree = {TrackKind::Audio,
                    0,
                    0x80,
                    AudioFormatFor(track->channels()),
                    SampleRateCodeFor(track->sampleRate()),
                    StreamLanguage(line, nullptr)};
            return track;
        } catch (const MuxError& e) {
            throw MuxError(where + e.what());
        }
    }
    if (line.codec == Codec::TextSubtitle) {
        try {
            std::vector<std::string> warnings;
            TextStyle style = ParseTextStyleFields(line.styleFields, &warnings);
            for (const auto& warning : warnings) {
                std::fprintf(stderr, "warning: %s%s\n", where.c_str(), warning.c_str());
            }
            std::string sourceLang;
            // A track number means the text sits inside a container, so the file is not tried as a
            // script. Otherwise ReadAssFile returns an empty header for anything that is not an
            // ASS script, and the choice below then reads the file as SRT.
            AssScript script = line.track ? AssScript{} : ReadAssFile(line.path);
            style.assHeader = script.header;
            std::vector<SubtitleCue> cues = line.track ? ReadTextTrack(line, sourceLang)
                                            : script.header.empty() ? ReadSrtFile(line.path)
                                                                    : std::move(script.cues);
            tree = {TrackKind::Subtitle,
                    0,
                    0x90,
                    0,
                    0,
                    LanguageCode(line.lang.empty() ? sourceLang : line.lang)};
            return std::make_unique<SubtitleTrack>(
                std::make_unique<PgsTrack>(std::move(cues), style));
        } catch (const MuxError& e) {
            // ReadTextTrack already puts the line number in front of its own messages, while the
            // other readers do not; the test keeps it from appearing twice.
            const std::string text = e.what();
            throw MuxError(text.rfind("line ", 0) == 0 ? text : where + text);
        }
    }
    if (line.codec == Codec::PgsSubtitle) {
        std::string lang;
        std::vector<PgsSegmentFrame> segments = ReadPgsTrack(line, lang);
        tree = {TrackKind::Subtitle, 0, 0x90, 0, 0, lang};
        return std::make_unique<PgsCopyTrack>(std::move(segments));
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
        // With no track number, the first stream of the expected codec is used; later ones need a
        // number to be reached.
        for (unsigned i = 0; i < source.context()->nb_streams && !stream; ++i) {
            if (source.context()->streams[i]->codecpar->codec_id == expected) {
                stream = source.context()->streams[i];
            }
        }
        if (!stream) {
            throw MuxError(where + "no " + line.codecText + " stream in \"" + line.path + "\"");
        }
    }
    const AVCodecParameters* par = stream->codecpar;
    if (line.codec == Codec::H264 || line.codec == Codec::Mpeg2) {
        // The rate for the disc files: the description's own value first, then the average rate,
        // and r_frame_rate when that has no positive value. The track itself is told only a rate
        // given in the description.
        AVRational rate = line.fps ? *line.fps : stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) {
            rate = stream->r_frame_rate;
        }
        // A field order FFmpeg does not know is treated as progressive.
        const bool interlaced =
            par->field_order != AV_FIELD_PROGRESSIVE && par->field_order != AV_FIELD_UNKNOWN;
        tree = {TrackKind::Video,
                0,
                uint8_t(line.codec == Codec::H264 ? 0x1B : 0x02),
                VideoFormatFor(par->width, par->height, interlaced),
                FrameRateCodeFor(rate.num, rate.den),
                "und"};
    } else {
        tree = {TrackKind::Audio,
                0,
                uint8_t(line.codec == Codec::Ac3 ? 0x81 : 0x82),
                AudioFormatFor(par->ch_layout.nb_channels),
                SampleRateCodeFor(par->sample_rate),
                StreamLanguage(line, stream)};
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
            // 0/1 stands for no rate given in the description.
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

// Progress measured in input bytes over all shared sources together, so a large file weighs more
// than a small one. It is 0 while no size is known, which avoids dividing by zero.
double MuxRun::fraction() const {
    int64_t read = 0, total = 0;
    for (const auto& [path, source] : sources_) {
        read += source->bytesRead();
        total += source->fileSize();
    }
    return total > 0 ? double(read) / double(total) : 0.0;
}

// Writes the playlist, clip info, movie object and index files. It needs clips_ complete and the
// PIDs assigned, so run() calls it after the writer has finished. The first stream must be the
// video, whose format and rate go into the index.
void MuxRun::writeTreeDatabase(const MuxDescription& description, const TsPacketizer& packetizer) {
    const TreeFlavour flavour{description.options.treeOption == "--avchd"};
    if (flavour.avchd && !IsAvchdVideo(streams_.front().tree.format, streams_.front().tree.rate)) {
        std::fprintf(stderr,
                     "warning: the video's size and frame rate are not an AVCHD format (1080 "
                     "lines at 50i, 60i or 24p, 720 lines at 24p, 50p or 60p); AVCHD players may "
                     "refuse it\n");
    }
    std::vector<TreeStream> streams;
    bool hasPg = false;
    for (const auto& stream : streams_) {
        TreeStream tree = stream.tree;
        tree.pid = packetizer.pid(stream.index);
        hasPg = hasPg || tree.kind == TrackKind::Subtitle;
        streams.push_back(tree);
    }
    // Has to agree with pcrOnOwnPid in run(); both come from the same option, so the clip info
    // names the PID that carries the PCR.
    const uint16_t pcrPid = description.options.noPcrOnVideoPid ? kPcrPid : kVideoPid;
    std::vector<PlayItem> items;
    int64_t duration = 0;
    // A split clip ends where the next one starts: the source's times are rounded (Matroska
    // keeps milliseconds), so the last picture's nominal end can miss the next picture by a few
    // ticks, and seamless play items must meet exactly.
    for (size_t i = 0; i + 1 < clips_.size(); ++i) {
        // If a clip nominally ends at 900000 and the next starts at 900003, its end becomes
        // 900003. An empty next clip, or one that does not start later, leaves the end alone, and
        // the last clip keeps its own.
        if (!clips_[i + 1].span.empty() && clips_[i + 1].span.start > clips_[i].span.start) {
            clips_[i].span.end = clips_[i + 1].span.start;
        }
    }
    for (size_t i = 0; i < clips_.size(); ++i) {
        const ClipIndex& clip = clips_[i];
        // An empty clip has no times to put in a playlist, so the whole run fails here and the
        // tree is abandoned.
        if (clip.span.empty()) {
            throw MuxError("clip " + BlurayTree::ClipName(int(i + 1)) + " holds no picture");
        }
        const std::string name = BlurayTree::ClipName(int(i + 1));
        tree_->writeDatabaseFile("CLIPINF/" + name + ".clpi",
                                 BuildClipInfo(clip, streams, pcrPid, flavour), true);
        items.push_back({name, clip.span.start, clip.span.end, i > 0});
        // Summed after the ends were adjusted, so this is the playing time of the whole playlist,
        // on which the automatic chapters are spaced.
        duration += clip.span.end - clip.span.start;
    }
    const auto& options = description.options;
    std::vector<int64_t> chapters = options.customChapters;
    if (chapters.empty()) {
        // Without a list, a chapter every N minutes (every 5 when not asked), as disc players
        // skip between them.
        chapters = AutoChapterTimes(
            options.autoChapterInterval ? options.autoChapterInterval : 5 * 60 * kClock, duration);
    }
    tree_->writeDatabaseFile("PLAYLIST/00000.mpls",
                             BuildPlaylist(items, streams, PlaceMarks(chapters, items), flavour),
                             true);
    tree_->writeDatabaseFile("MovieObject.bdmv", BuildMovieObject(flavour, hasPg), true);
    tree_->writeDatabaseFile(
        "index.bdmv", BuildIndex(flavour, streams.front().format, streams.front().rate), true);
}

// Runs the whole mux in a fixed order: check, open the inputs, sort, create the output, align the
// streams, merge, finish, then write the disc files. All tracks are opened before the writer
// exists, so a missing input leaves no output behind.
void MuxRun::run(const MuxDescription& description) {
    check(description);
    const bool tree = !description.options.treeOption.empty();
    int64_t earliestShift = 0;
    for (const auto& line : description.streams) {
        OutputStream stream;
        stream.line = &line;
        stream.track = openTrack(line, stream.tree);
        // Never above zero: only negative shifts matter here, and they push the common start
        // later.
        earliestShift = std::min(earliestShift, line.timeshift);
        streams_.push_back(std::move(stream));
    }
    // Video first, so that it gets the first PID of its kind and leads the PMT.
    std::stable_sort(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
        return a.track->label().kind == TrackKind::Video &&
               b.track->label().kind != TrackKind::Video;
    });

    TsSettings settings;
    // Disc trees always use source packets, whatever the output path looks like; for a single file
    // its extension decides.
    settings.sourcePackets = tree || IsSourcePacketFile(outputPath_);
    settings.pcrOnOwnPid = description.options.noPcrOnVideoPid;
    settings.extendedAudioId = description.options.newAudioPes;
    if (tree) {
        tree_ = std::make_unique<BlurayTree>(outputPath_);
        writer_ = std::make_unique<TsFileWriter>([this](int clip) { return tree_->clipPath(clip); },
                                                 description.options.splitBytes, true);
        // Set before the first frame is written, so that no clip goes unreported.
        writer_->onClip = [this](const ClipIndex& clip) { clips_.push_back(clip); };
    } else {
        writer_ = std::make_unique<TsFileWriter>(outputPath_, description.options.splitBytes);
    }
    TsPacketizer packetizer(settings, *writer_);
    const int64_t startTime = description.options.startTime.value_or(kStartTime);

    for (auto& stream : streams_) {
        // Streams are added in sorted order, and before their first frame is read, so a subtitle
        // track without any cues is still announced in the output.
        stream.index = packetizer.addStream(stream.track->label(), stream.track->frameDuration());
        stream.has = stream.track->next(stream.pending);
        const bool subtitle = stream.track->label().kind == TrackKind::Subtitle;
        // Video or audio without a single frame is an error, but a subtitle track may be empty.
        if (!stream.has && !subtitle) {
            throw MuxError("line " + std::to_string(stream.line->lineNumber) +
                           ": no frames could be read from \"" + stream.line->path + "\"");
        }
        // Each stream starts at the same output time; timeshift moves the audio from there.
        // Subtitle times count on the video's clock (the source's, or from zero for an SRT
        // file of it), so they keep the video's offset.
        stream.origin = stream.has ? stream.pending.pts : 0;
        // Puts the first frame at startTime - earliestShift + timeshift. With a start of 90000 and
        // audio shifted by -9000, video whose first pts is 3600 gets the offset 95400 and starts
        // at 99000, while the audio starts at 90000. Subtracting the earliest shift keeps every
        // stream from starting before startTime.
        stream.offset = startTime - earliestShift + stream.line->timeshift - stream.origin;
        if (subtitle) {
            // The video was sorted to the front, so its offset has already been worked out when a
            // subtitle stream gets here.
            stream.offset = streams_.front().offset;
        }
    }

    Progress progress(out_);
    progress.show(0);
    uint64_t frames = 0;
    // Merges the streams: each round writes the pending frame that is due to be sent first and
    // refills that stream from its track. The loop ends when no stream has a frame left.
    for (;;) {
        OutputStream* next = nullptr;
        int64_t best = INT64_MAX;
        for (auto& stream : streams_) {
            if (!stream.has) {
                continue;
            }
            const int64_t send =
                packetizer.sendTime(stream.index, stream.pending.dts + stream.offset);
            // The strict comparison gives a tie to the earlier stream, so the video goes ahead of
            // the others.
            if (send < best) {
                best = send;
                next = &stream;
            }
        }
        if (!next) {
            break;
        }
        // The shift is made once, on the chosen frame only. The next() call below then replaces it
        // with a frame on the source clock, so times are never shifted twice.
        next->pending.pts += next->offset;
        next->pending.dts += next->offset;
        packetizer.writeFrame(next->index, next->pending);
        next->has = next->track->next(next->pending);
        if (++frames % 64 == 0) {
            progress.show(fraction());
        }
    }
    // Must come before the disc files, which describe the finished clips, and before asking where
    // the writer had to cut.
    writer_->finish();
    if (tree) {
        writeTreeDatabase(description, packetizer);
    }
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
    // Declared outside the try block so that the handler can still reach it to discard the output.
    MuxRun run(outputPath, out);
    try {
        const MuxDescription description = ParseMuxDescription(ReadText(descriptionPath));
        for (const auto& warning : description.warnings) {
            // Printed before the run starts, so they are seen even if muxing fails later.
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
