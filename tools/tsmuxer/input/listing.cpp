/*
 * Prints a text listing of a source's tracks, using what libavformat found in it. PrintListing
 * walks the streams, maps each codec to a type and id through KindOf, falls back to
 * OtherVideoKindOf for video, and adds info, language and, for transport streams, a delay. A track
 * without a name gets a single line in place of these details. The lines are labelled text that a
 * converter reads back, so labels, spacing and order are part of the interface.
 */
#include "input/listing.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "input/reader_lavf.h"
#include "mux_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace tsmuxer {

namespace {

// Holds bare pointers, so the strings behind them must outlive every use of the Kind.
struct Kind {
    const char* type;
    const char* id;
};

// The multiplexer's name for a codec, or null for one it cannot mux. E-AC3 is named too, so
// that a recording's audio can be converted, though the multiplexer does not carry it.
const Kind* KindOf(AVCodecID codec) {
    // Static, because the function returns their addresses.
    static const Kind kH264{"H.264", "V_MPEG4/ISO/AVC"}, kMpeg2{"MPEG-2", "V_MPEG-2"},
        kAc3{"AC3", "A_AC3"}, kDts{"DTS", "A_DTS"}, kLpcm{"LPCM", "A_LPCM"}, kAac{"AAC", "A_AAC"},
        kMp3{"MP3", "A_MP3"}, kMp2{"MP2", "A_MP2"}, kEac3{"E-AC3", "A_EAC3"},
        kText{"SRT", "S_TEXT/UTF8"};
    switch (codec) {
        case AV_CODEC_ID_H264:
            return &kH264;
        case AV_CODEC_ID_MPEG2VIDEO:
            return &kMpeg2;
        case AV_CODEC_ID_AC3:
            return &kAc3;
        case AV_CODEC_ID_DTS:
            return &kDts;
        case AV_CODEC_ID_PCM_BLURAY:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
            return &kLpcm;
        case AV_CODEC_ID_AAC:
            return &kAac;
        case AV_CODEC_ID_MP3:
            return &kMp3;
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP1:
            return &kMp2;
        case AV_CODEC_ID_EAC3:
            return &kEac3;
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_TEXT:
            return &kText;
        default:
            return nullptr;
    }
}

// A video the multiplexer cannot take is still named, so that the converter can say what it
// is and have it re-encoded: HEVC with the Matroska id, any other as "V_" and the decoder's
// name in capitals. Stored per codec, as the listing hands out pointers.
const Kind* OtherVideoKindOf(AVCodecID codec) {
    static const Kind kHevc{"HEVC", "V_MPEGH/ISO/HEVC"};
    if (codec == AV_CODEC_ID_HEVC) {
        return &kHevc;
    }
    // Map nodes do not move when others are added, so the c_str() pointers kept in kinds and the
    // returned address stay valid as more codecs are looked up.
    static std::map<AVCodecID, std::pair<std::string, std::string>> others;
    auto [at, added] = others.try_emplace(codec);
    // The strings are built once per codec and then left unchanged, since a Kind handed out
    // earlier points into them. VP9, for example, gets type "vp9" and id "V_VP9".
    if (added) {
        std::string name = avcodec_get_name(codec);
        at->second.first = name;
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        at->second.second = "V_" + name;
    }
    static std::map<AVCodecID, Kind> kinds;
    return &(kinds[codec] = Kind{at->second.first.c_str(), at->second.second.c_str()});
}

// "23.976", "25", "29.97": three decimals without trailing zeros.
std::string RateText(AVRational rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", av_q2d(rate));
    std::string s = text;
    // The decimal point stops this loop, so the zeros of a whole number survive: 50 goes from
    // "50.000" to "50." and then to "50", while 30000/1001 goes from "29.970" to "29.97".
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

std::string VideoInfo(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    std::string info;
    if (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC) {
        // The name is null when libavcodec does not know the profile.
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        info = "Profile: " + std::string(profile ? profile : "unknown");
        // An unknown level is negative in libavcodec and is left out; an H.264 level of 41 prints
        // as "@4.1".
        if (par->level > 0) {
            info += "@" + std::to_string(par->level / 10) + "." + std::to_string(par->level % 10);
        }
        info += "  ";
    } else if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        info = "Profile: " + std::string(profile ? profile : "unknown") + "  ";
    }
    // An unknown field order counts as progressive and gets the "p" suffix.
    const bool interlaced =
        par->field_order != AV_FIELD_PROGRESSIVE && par->field_order != AV_FIELD_UNKNOWN;
    info += "Resolution: " + std::to_string(par->width) + ":" + std::to_string(par->height) +
            (interlaced ? "i" : "p") + "  ";
    AVRational rate = stream->avg_frame_rate;
    // Without a usable average rate, the stream's r_frame_rate is tried; if that is unusable too,
    // the line says "0".
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->r_frame_rate;
    }
    // Frame rate ends the line: the converter reads everything after it.
    info += "Frame rate: " + (rate.num > 0 && rate.den > 0 ? RateText(rate) : std::string("0"));
    return info;
}

std::string AudioInfo(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    std::string info;
    if (par->bit_rate > 0) {
        info += "Bitrate: " + std::to_string(par->bit_rate / 1000) + "Kbps ";
    }
    // Integer division drops the fraction, so 44100 Hz prints as 44KHz.
    info += "Sample Rate: " + std::to_string(par->sample_rate / 1000) + "KHz ";
    const int channels = par->ch_layout.nb_channels;
    // Only six channels get the "5.1" form; eight print as "8".
    info += "Channels: " + (channels == 6 ? std::string("5.1") : std::to_string(channels));
    return info;
}

}  // namespace

int PrintListing(const std::string& path, std::ostream& out, std::ostream& err) {
    try {
        LavfSource source(path);
        AVFormatContext* ctx = source.context();
        const bool ts = source.isTransportStream();
        int64_t videoStart = AV_NOPTS_VALUE;
        AVRational videoBase{1, 90000};
        // A pass of its own, because audio streams may come before the video whose start their
        // delays are measured from. The first video stream sets the reference.
        for (unsigned i = 0; i < ctx->nb_streams && ts; ++i) {
            const AVStream* st = ctx->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                videoStart = st->start_time;
                videoBase = st->time_base;
                break;
            }
        }
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            // Cover art and attachments are skipped before anything is printed, so they leave no
            // Track ID line behind.
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC ||
                st->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
                continue;
            }
            out << "Track ID:    " << source.trackIdOf(st) << "\n";
            const Kind* kind = KindOf(st->codecpar->codec_id);
            // A video stream with no codec identified is kept out of the fallback and ends up as
            // undetected below.
            if (!kind && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                st->codecpar->codec_id != AV_CODEC_ID_NONE) {
                kind = OtherVideoKindOf(st->codecpar->codec_id);
            }
            if (!kind) {
                out << "Can't detect stream type\n";
                continue;
            }
            out << "Stream type: " << kind->type << "\n";
            out << "Stream ID:   " << kind->id << "\n";
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                out << "Stream info: " << VideoInfo(st) << "\n";
            } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                out << "Stream info: " << AudioInfo(st) << "\n";
            }
            if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
                out << "Stream lang: " << lang->value << "\n";
            }
            if (ts) {
                int64_t delay = 0;
                // Both starts are converted to seconds first, as the time bases may differ. Video
                // at 90000 and audio at 94500, both in 1/90000 s, give 50 ms; a track that starts
                // before the video gets a negative delay. If either start is unknown, 0 is
                // printed.
                if (st->start_time != AV_NOPTS_VALUE && videoStart != AV_NOPTS_VALUE) {
                    const double seconds = double(st->start_time) * av_q2d(st->time_base) -
                                           double(videoStart) * av_q2d(videoBase);
                    delay = std::llround(seconds * 1000);
                }
                out << "Stream delay: " << delay << "\n";
            }
        }
        out.flush();
        return 0;
    } catch (const MuxError& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tsmuxer
