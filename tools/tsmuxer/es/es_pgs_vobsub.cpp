/*
 * Decodes a VobSub stream into bitmaps and rebuilds them as the segments of a PGS track.
 * VobSubAsPgs() finds the film's area in the output frame, has DecodePictures() read the subtitle
 * stream to its end, then quantizes each picture and appends a set that shows it and, where
 * needed, one that clears it. All pictures are collected and sorted first, because whether a
 * clearing set is needed depends on the picture that follows. DiscFrameFor() and DiscFrameOf()
 * choose the output frame the caller passes in.
 */
#include "es/es_pgs_vobsub.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "input/reader_lavf.h"
#include "mux_error.h"
#include "mux_track.h"
#include "pgs/bitmap_stretch.h"
#include "pgs/palette_quantizer.h"

namespace tsmuxer {

namespace {

// avcodec_free_context() takes the address of the pointer, which here is the deleter's own
// parameter.
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

struct Picture {
    int64_t start = 0;  // 90 kHz
    int64_t end = 0;
    RgbaBitmap bitmap;  // in the output's frame
};

// The rectangles of one decoded subtitle, stretched from the DVD frame (dvdWidth x dvdHeight)
// onto the film's place in the output's frame, as one picture covering all of them.
RgbaBitmap Stretch(const AVSubtitle& subtitle, int dvdWidth, int dvdHeight, const FrameArea& film,
                   const PgsVideo& video) {
    // These entries point into the decoded subtitle's pixels and palette, so the subtitle has to
    // stay alive until StretchPictures() returns. Rectangles that are not bitmaps, have no area or
    // lack either plane are left out.
    std::vector<PalettePicture> pictures;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] ||
            !rect->data[1]) {
            continue;
        }
        pictures.push_back({rect->x, rect->y, rect->w, rect->h, rect->data[0], rect->linesize[0],
                            reinterpret_cast<const uint32_t*>(rect->data[1]), rect->nb_colors});
    }
    return StretchPictures(pictures, dvdWidth, dvdHeight, film, video.width, video.height);
}

std::vector<Picture> DecodePictures(LavfSource& source, AVStream* stream, const PgsVideo& video,
                                    const FrameArea& film) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) {
        throw MuxError("no decoder for VobSub subtitles");
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        throw MuxError("the VobSub decoder cannot be opened");
    }
    // The DVD frame the pictures are placed in (the track's "size:"), PAL's when not given.
    const int dvdWidth = context->width > 0 ? context->width : 720;
    const int dvdHeight = context->height > 0 ? context->height : 576;
    const AVRational clock{1, int(kClock)};
    std::vector<Picture> pictures;
    source.want(stream->index);
    while (PacketPtr packet = source.next(stream->index)) {
        if (packet->pts == AV_NOPTS_VALUE || packet->size <= 0) {
            continue;
        }
        // Zeroed for each packet, so that no rectangles or times of an earlier subtitle remain.
        AVSubtitle subtitle{};
        int got = 0;
        if (avcodec_decode_subtitle2(context.get(), &subtitle, &got, packet.get()) < 0 || !got) {
            continue;
        }
        Picture picture;
        const int64_t pts = av_rescale_q(packet->pts, stream->time_base, clock);
        // Display times are milliseconds relative to the packet, and one millisecond is 90 ticks:
        // a packet at 90000 with an end time of 2500 ends at 315000.
        picture.start = pts + int64_t(subtitle.start_display_time) * 90;
        // Without a stop time of its own the picture lasts as long as its block.
        if (subtitle.end_display_time > subtitle.start_display_time &&
            subtitle.end_display_time != UINT32_MAX) {
            picture.end = pts + int64_t(subtitle.end_display_time) * 90;
        } else if (packet->duration > 0) {
            picture.end = pts + av_rescale_q(packet->duration, stream->time_base, clock);
        }
        picture.bitmap = Stretch(subtitle, dvdWidth, dvdHeight, film, video);
        // Freed only after Stretch() has read the rectangles, and before the next packet reuses
        // the variable.
        avsubtitle_free(&subtitle);
        // A picture with neither a stop time nor a block duration still has end 0, so with a start
        // of 0 or later it is dropped here.
        if (picture.end > picture.start && !picture.bitmap.empty()) {
            pictures.push_back(std::move(picture));
        }
    }
    // VobSubAsPgs() compares each picture with the next one and keeps its times rising, both of
    // which rely on this order.
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.start < b.start; });
    return pictures;
}

// Flattens a display set into single segments, each with its own time. Only the composition
// segment of a set that starts an epoch is marked, which PgsCopyTrack later passes on as a random
// access point.
void Append(const DisplaySet& set, std::vector<PgsSegmentFrame>& segments) {
    for (const PgsSegment& segment : set.segments) {
        PgsSegmentFrame frame;
        frame.bytes = SegmentBytes(segment);
        frame.pts = segment.pts;
        frame.epochStart = set.epochStart && segment.type == kCompositionSegment;
        segments.push_back(std::move(frame));
    }
}

}  // namespace

PgsVideo DiscFrameFor(int filmWidth, int filmHeight, int fpsNum, int fpsDen) {
    PgsVideo video;
    // Both dimensions have to fit: 1280x544 gets the 1280x720 frame, while 1920x800 keeps the
    // default one. Unknown sizes, given as 0, keep the default as well.
    if (filmWidth > 0 && filmHeight > 0 && filmWidth <= 1280 && filmHeight <= 720) {
        video.width = 1280;
        video.height = 720;
    }
    // Without a usable rate the default frame rate code stays.
    if (fpsNum > 0 && fpsDen > 0) {
        video.frameRateCode = PgsFrameRateCode(fpsNum, fpsDen);
    }
    return video;
}

PgsVideo DiscFrameOf(const LavfSource& source) {
    const AVFormatContext* context = source.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The average rate is preferred; r_frame_rate stands in when the container gives no
            // average.
            const AVRational rate =
                stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            return DiscFrameFor(stream->codecpar->width, stream->codecpar->height, rate.num,
                                rate.den);
        }
    }
    return DiscFrameFor(0, 0, 0, 0);
}

std::vector<PgsSegmentFrame> VobSubAsPgs(LavfSource& source, AVStream* stream,
                                         const PgsVideo& video) {
    std::vector<PgsSegmentFrame> segments;
    const ColorMatrix matrix = MatrixForHeight(video.height);
    uint16_t composition = 0;
    int64_t lastPts = 0;
    // The DVD frame belongs to the film's picture: a letterboxed film (1920x800 in a 1920x1080
    // frame) gets its subtitles where the film shows, not in the bars around it.
    FrameArea film{0, 0, video.width, video.height};
    const AVFormatContext* context = source.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* codec = context->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Only the first video stream counts, as in DiscFrameOf(). Without one the film area
            // remains the whole output frame.
            film = FilmArea(codec->width, codec->height, video.width, video.height);
            break;
        }
    }
    const std::vector<Picture> pictures = DecodePictures(source, stream, video, film);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i];
        const PgsWindow window{picture.bitmap.x, picture.bitmap.y, picture.bitmap.width,
                               picture.bitmap.height};
        const IndexedBitmap object = QuantizeBitmap(picture.bitmap, matrix);
        // Decoding starts no earlier than the film and the set before it is on screen.
        const int64_t decode = ShowDecodeDuration(video, window);
        // If the last set was shown at 900000 and decoding takes 3000 ticks, a picture due at
        // 901000 is delayed to 903000.
        const int64_t show = std::max({picture.start, decode, lastPts + decode});
        // The composition number goes up with every set, showing or clearing, and as a 16-bit
        // value wraps from 65535 to 0.
        Append(BuildShowSet(video, composition++, show, window, object), segments);
        lastPts = show;
        // The picture is taken away at its end, unless the next one replaces it by then.
        const bool replaced = i + 1 < pictures.size() && pictures[i + 1].start <= picture.end;
        // A next picture that starts exactly at this one's end counts as a replacement, so no
        // clearing set is sent between them.
        if (!replaced) {
            // The sets built at time 0 are only measured, not sent: the distance between their pts
            // and dts is the time a clearing set needs for decoding.
            const int64_t clearDecode =
                BuildClearSet(video, 0, 0, window).pts() - BuildClearSet(video, 0, 0, window).dts();
            // lastPts is the time this picture was shown, so even a picture delayed past its own
            // end is cleared after it appears.
            const int64_t clear = std::max(picture.end, lastPts + clearDecode);
            Append(BuildClearSet(video, composition++, clear, window), segments);
            lastPts = clear;
        }
    }
    return segments;
}

}  // namespace tsmuxer
