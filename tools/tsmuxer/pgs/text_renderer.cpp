/*
 * Draws subtitle cues with libass and returns one cropped RGBA bitmap with its place in the video.
 * The constructor sets up the library, fonts, renderer and a track whose header defines the style.
 * Each render call replaces the track's events with the given cues, renders one frame and blends
 * libass's list of one-colour masks into a single image. SrtToAss translates the SRT tags into ASS
 * overrides on the way in. The track and renderer are kept between calls, so the style is parsed
 * just once.
 */
#include "text_renderer.h"

#include "ass_script.h"

#include <ass/ass.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include "attached_fonts.h"
#include "font_resolver.h"
#include "mux_error.h"

namespace tsmuxer {

namespace {

// Discards libass's messages, which would otherwise go to stderr.
void QuietLog(int, const char*, va_list, void*) {}

// "#RRGGBB" or a few HTML colour names as the ASS colour &HBBGGRR&.
std::string AssColor(std::string value) {
    // Lower case first, so that names and hex digits match in either case.
    std::transform(value.begin(), value.end(), value.begin(), ::tolower);
    static const std::pair<const char*, const char*> kNames[] = {
        {"white", "ffffff"}, {"black", "000000"},  {"red", "ff0000"},   {"green", "00ff00"},
        {"blue", "0000ff"},  {"yellow", "ffff00"}, {"cyan", "00ffff"},  {"magenta", "ff00ff"},
        {"gray", "808080"},  {"grey", "808080"},   {"orange", "ffa500"}};
    for (const auto& [name, hex] : kNames) {
        if (value == name) {
            value = hex;
        }
    }
    if (!value.empty() && value[0] == '#') {
        value = value.substr(1);
    }
    // What is neither a known name nor six hex digits gives an empty string, and the caller then
    // writes no colour.
    if (value.size() != 6 || value.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return {};
    }
    // ASS stores blue first: "#FFA500" becomes "&H00a5ff&".
    return "&H" + value.substr(4, 2) + value.substr(2, 2) + value.substr(0, 2) + "&";
}

}  // namespace

std::string SrtToAss(const std::string& srtText) {
    // A letter must follow "<" or "</", so text such as "<3" is left alone.
    static const std::regex kTag(R"(<(/?)([a-zA-Z]+)([^<>]*)>)");
    static const std::regex kColor(R"re(color\s*=\s*"?([#a-zA-Z0-9]+)"?)re", std::regex::icase);
    std::string out;
    auto begin = std::sregex_iterator(srtText.begin(), srtText.end(), kTag);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // Copies the text between the previous tag and this one. The tag itself is not copied, so
        // a tag that no branch below handles simply vanishes.
        out += srtText.substr(last, size_t(m.position()) - last);
        last = size_t(m.position() + m.length());
        std::string name = m[2].str();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        const bool closing = !m[1].str().empty();
        if (name == "i" || name == "b" || name == "u" || name == "s") {
            // "<i>" becomes "{\i1}" and "</i>" becomes "{\i0}".
            out += "{\\" + name + (closing ? "0" : "1") + "}";
        } else if (name == "font") {
            if (closing) {
                // Without a value, \c returns to the style's own colour.
                out += "{\\c}";
            } else {
                std::smatch color;
                const std::string attributes = m[3].str();
                if (std::regex_search(attributes, color, kColor)) {
                    const std::string ass = AssColor(color[1].str());
                    if (!ass.empty()) {
                        out += "{\\c" + ass + "}";
                    }
                }
            }
        }
    }
    // The rest after the last tag, or the whole text when there was none.
    out += srtText.substr(last);
    std::string result;
    for (const char c : out) {
        if (c == '\n') {
            // A raw line break would end the Dialogue line in render, so it is turned into the ASS
            // break \N.
            result += "\\N";
        } else if (c != '\r') {
            result += c;
        }
    }
    return result;
}

TextRenderer::TextRenderer(const TextStyle& style, GlyphFallback fallback) : style_(style) {
    // Comes before libass is started, so an error from resolving the font leaves no handle behind.
    const ResolvedFont font = ResolveFont(style.fontName);
    family_ = font.family;

    library_ = ass_library_init();
    if (!library_) {
        throw MuxError("libass cannot be initialised");
    }
    // Set right after the library exists, to keep the steps below quiet as well.
    ass_set_message_cb(library_, &QuietLog, nullptr);
    // The fonts the film carries for its script, found by the family names its styles give.
    for (AttachedFont& attached : AttachedFonts(style.fontsFrom)) {
        ass_add_font(library_, attached.name.c_str(), attached.data.data(),
                     int(attached.data.size()));
    }
    if (!font.file.empty()) {
        std::ifstream in(font.file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading to the end sets eof, which is expected; a stream that is neither good nor at its
        // end has failed, as when the file could not be opened.
        if (!in.good() && !in.eof()) {
            throw MuxError("cannot read font file \"" + font.file + "\"");
        }
        ass_add_font(library_, font.family.c_str(), data.data(), int(data.size()));
    }
    renderer_ = ass_renderer_init(library_);
    if (!renderer_) {
        throw MuxError("libass cannot create a renderer");
    }
    // Frame and storage size are both the video's size, so the positions libass returns are video
    // pixels.
    ass_set_frame_size(renderer_, style.videoWidth, style.videoHeight);
    ass_set_storage_size(renderer_, style.videoWidth, style.videoHeight);
    ass_set_shaper(renderer_, ASS_SHAPING_COMPLEX);
    ass_set_hinting(renderer_, ASS_HINTING_NONE);
    // Comes after the fonts have been added, so that the font selection set up here includes them.
    // family_ is the default family; without the system provider, glyphs can come just from the
    // added fonts.
    ass_set_fonts(
        renderer_, nullptr, family_.c_str(),
        fallback == GlyphFallback::System ? ASS_FONTPROVIDER_FONTCONFIG : ASS_FONTPROVIDER_NONE,
        nullptr, 1);

    track_ = ass_new_track(library_);
    if (!track_) {
        throw MuxError("libass cannot create a track");
    }
    // ASS numbers alignments like a numeric keypad, so 1, 2 and 3 are bottom left, centre and
    // right.
    const int alignment = style.textAlign == TextAlign::Left    ? 1
                          : style.textAlign == TextAlign::Right ? 3
                                                                : 2;
    const uint32_t c = style.fontColor;  // 0xTTRRGGBB
    char primary[16];
    // The top byte stays in front while red and blue change places: 0x00FFA500 becomes
    // "&H0000A5FF".
    std::snprintf(primary, sizeof primary, "&H%02X%02X%02X%02X", (c >> 24) & 0xFF, c & 0xFF,
                  (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    // A twentieth of the width on each side, 96 pixels at 1920.
    const int sideMargin = style.videoWidth / 20;
    // PlayRes equals the video size, so font size, border and margins count in video pixels. The
    // header ends inside [Events] with its Format line, ready for the Dialogue lines that render
    // adds.
    std::string header =
        "[Script Info]\nScriptType: v4.00+\nWrapStyle: 0\nScaledBorderAndShadow: yes\n"
        "PlayResX: " +
        std::to_string(style.videoWidth) + "\nPlayResY: " + std::to_string(style.videoHeight) +
        "\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default," +
        family_ + "," + std::to_string(style.fontSize) + "," + primary + "," + primary +
        ",&H00000000,&H00000000,0,0,0,0,100,100,0,0,1," + std::to_string(style.fontBorder) + ",0," +
        std::to_string(alignment) + "," + std::to_string(sideMargin) + "," +
        std::to_string(sideMargin) + "," + std::to_string(style.bottomOffset) + "," +
        std::to_string(style.fontCharset) +
        "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\n";
    if (!style.assHeader.empty()) {
        // A header supplied with the style replaces the generated one entirely, so the font size,
        // colour and margins above then have no effect on the track.
        header = style.assHeader;
    }
    ass_process_data(track_, header.data(), int(header.size()));
    if (track_->n_styles < 1) {
        throw MuxError("libass rejected the subtitle style");
    }
}

TextRenderer::~TextRenderer() {
    // Freed in reverse order of creation, since the track and renderer belong to the library.
    if (track_) {
        ass_free_track(track_);
    }
    if (renderer_) {
        ass_renderer_done(renderer_);
    }
    if (library_) {
        ass_library_done(library_);
    }
}

RgbaBitmap TextRenderer::render(const std::vector<const SubtitleCue*>& cues) {
    // Drops the events of the previous call but keeps the styles; without it old cues would be
    // drawn again.
    ass_flush_events(track_);
    for (const SubtitleCue* cue : cues) {
        // The plain line spans 0 to 9 hours, so the frame taken below at 1000 ms falls inside it
        // whatever the cue's own times are. Cues given together are therefore drawn in the same
        // frame, where libass can keep them apart.
        std::string line =
            style_.assHeader.empty()
                ? "Dialogue: 0,0:00:00.00,9:00:00.00,Default,,0,0,0,," + SrtToAss(cue->text) + "\n"
                : AssDialogueLine(*cue);
        ass_process_data(track_, line.data(), int(line.size()));
    }
    RgbaBitmap bitmap;
    if (cues.empty()) {
        return bitmap;
    }
    int changed = 0;
    const ASS_Image* images = ass_render_frame(renderer_, track_, 1000, &changed);

    // The union of the images' rectangles, then "over" compositing in libass's order (shadow,
    // outline, fill) with premultiplied colour.
    int left = style_.videoWidth, top = style_.videoHeight, right = 0, bottom = 0;
    for (const ASS_Image* image = images; image; image = image->next) {
        if (image->w <= 0 || image->h <= 0) {
            continue;
        }
        left = std::min(left, image->dst_x);
        top = std::min(top, image->dst_y);
        right = std::max(right, image->dst_x + image->w);
        bottom = std::max(bottom, image->dst_y + image->h);
    }
    // Images may reach past the video's edges; the union is cut to the frame, and the loops below
    // skip the pixels outside it.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, style_.videoWidth);
    bottom = std::min(bottom, style_.videoHeight);
    if (right <= left || bottom <= top) {
        return bitmap;
    }
    const int width = right - left, height = bottom - top;
    std::vector<float> canvas(size_t(width) * size_t(height) * 4, 0.0f);
    for (const ASS_Image* image = images; image; image = image->next) {
        const float r = float((image->color >> 24) & 0xFF) / 255.0f;
        const float g = float((image->color >> 16) & 0xFF) / 255.0f;
        const float b = float((image->color >> 8) & 0xFF) / 255.0f;
        // The low byte of libass's colour is transparency, so 0 means opaque and gives an opacity
        // of 1.
        const float opacity = float(255 - (image->color & 0xFF)) / 255.0f;
        for (int row = 0; row < image->h; ++row) {
            const int y = image->dst_y + row - top;
            if (y < 0 || y >= height) {
                continue;
            }
            for (int col = 0; col < image->w; ++col) {
                const int x = image->dst_x + col - left;
                // Rows lie `stride` bytes apart, which can be more than the width.
                const uint8_t mask = image->bitmap[row * image->stride + col];
                if (x < 0 || x >= width || mask == 0) {
                    continue;
                }
                // The mask is the coverage of the pixel: 128 in an opaque image gives about 0.5,
                // so half of what lies below shows through.
                const float a = float(mask) / 255.0f * opacity;
                float* p = &canvas[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = r * a + p[0] * (1 - a);
                p[1] = g * a + p[1] * (1 - a);
                p[2] = b * a + p[2] * (1 - a);
                p[3] = a + p[3] * (1 - a);
            }
        }
    }

    // Crop to the pixels that show at all.
    auto toByte = [](float v) { return uint8_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    // The crop tests the rounded byte, not the float, so pixels too faint to reach alpha 1 do not
    // enlarge the bitmap.
    std::vector<uint8_t> alpha(size_t(width) * size_t(height));
    // Bounds are inclusive and start inverted; x1 remains -1 when nothing is visible.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            alpha[i] = toByte(canvas[i * 4 + 3]);
            if (alpha[i]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return bitmap;
    }
    // x0 and y0 count from the canvas corner; adding left and top gives the place in the video.
    bitmap.x = left + x0;
    bitmap.y = top + y0;
    bitmap.width = x1 - x0 + 1;
    bitmap.height = y1 - y0 + 1;
    // Zero fill makes the pixels skipped below fully transparent black.
    bitmap.rgba.assign(size_t(bitmap.width) * size_t(bitmap.height) * 4, 0);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const size_t i = size_t(y + y0) * size_t(width) + size_t(x + x0);
            if (!alpha[i]) {
                continue;
            }
            const float* p = &canvas[i * 4];
            uint8_t* out = &bitmap.rgba[(size_t(y) * size_t(bitmap.width) + size_t(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                // Undoes the premultiplication: red 0.25 at alpha 0.5 becomes 0.5, stored as 128.
                // p[3] cannot be 0 here, because pixels whose alpha byte is 0 were skipped.
                out[k] = toByte(p[k] / p[3]);  // straight colour
            }
            out[3] = alpha[i];
        }
    }
    return bitmap;
}

}  // namespace tsmuxer
