/*
 * Collects the font attachments of a media file through libavformat, which presents Matroska
 * attachments as streams. AttachedFonts opens the file, filters the streams with LooksLikeFont and
 * copies the bytes out before closing it. An empty path or a file that cannot be opened gives an
 * empty list, not an error.
 */
#include "attached_fonts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tsmuxer {

namespace {

// TrueType (1.0 or Apple's "true"), OpenType with CFF outlines, a collection.
bool LooksLikeFont(const uint8_t* data, int size) {
    if (size < 12) {
        return false;
    }
    const std::string head(reinterpret_cast<const char*>(data), 4);
    // The length is given because this tag holds zero bytes, at which a plain literal would end.
    return head == std::string("\0\1\0\0", 4) || head == "OTTO" || head == "true" || head == "ttcf";
}

}  // namespace

std::vector<AttachedFont> AttachedFonts(const std::string& path) {
    std::vector<AttachedFont> fonts;
    if (path.empty()) {
        return fonts;
    }
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return fonts;
    }
    // The Matroska reader takes the attachments in with the file's header.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_ATTACHMENT || !codec->extradata ||
            !LooksLikeFont(codec->extradata, codec->extradata_size)) {
            continue;
        }
        const AVDictionaryEntry* name = av_dict_get(stream->metadata, "filename", nullptr, 0);
        fonts.push_back({name && name->value ? name->value : "attachment" + std::to_string(i),
                         std::string(reinterpret_cast<const char*>(codec->extradata),
                                     size_t(codec->extradata_size))});
    }
    // This frees the streams and their metadata, so names and bytes had to be copied into strings
    // first.
    avformat_close_input(&context);
    return fonts;
}

}  // namespace tsmuxer
