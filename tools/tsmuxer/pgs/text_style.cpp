/*
 * Turns the attributes of a text-track line into a TextStyle. ParseTextStyleFields splits the raw
 * name=value pieces into a map and hands it to ParseTextStyle, which starts from the struct's
 * defaults and overwrites what the map names. Numbers go through ParseInteger and a range check
 * before they are narrowed. A bad value ends the parse with a MuxError, so a caller gets a
 * complete style or none.
 */
#include "text_style.h"

#include "frame_rate.h"
#include "mux_error.h"
#include "text_fields.h"

namespace tsmuxer {

namespace {

MuxError Bad(const std::string& name, const std::string& value, const std::string& expected) {
    return MuxError("bad value \"" + value + "\" for " + name + " (" + expected + ")");
}

// The range is checked on the 64-bit number, so a value too large for int is refused instead of
// wrapping; low and high must themselves fit an int.
int IntIn(const std::string& name, const std::string& value, int64_t low, int64_t high,
          const std::string& expected) {
    const auto number = ParseInteger(value);
    if (!number || *number < low || *number > high) {
        throw Bad(name, value, expected);
    }
    return int(*number);
}

}  // namespace

// Adding half the divisor rounds to the nearest tick: 24000/1001 gives (90090000 + 12000) / 24000
// = 3754 for an exact 3753.75. The product needs 64 bits, and fpsNum must not be zero.
int64_t TextStyle::frameDuration() const {
    return (int64_t(90000) * fpsDen + fpsNum / 2) / fpsNum;
}

TextStyle ParseTextStyle(const std::map<std::string, std::string>& attributes,
                         std::vector<std::string>* warnings) {
    TextStyle style;
    for (const auto& [name, value] : attributes) {
        if (name == "font-name") {
            if (value.empty() || value.find_first_of(",\n\r") != std::string::npos) {
                throw Bad(name, value, "a font face such as Arial, or a font file");
            }
            style.fontName = value;
        } else if (name == "font-size") {
            style.fontSize = IntIn(name, value, 1, 1000, "a size in pixels");
        } else if (name == "font-color") {
            // ParseInteger takes no "0x" prefix, so it is cut off here: "0x00FFFFFF" is read as
            // "00FFFFFF" in base 16. A bare "0x" falls to the decimal parse and is refused there.
            const bool hex =
                value.size() > 2 && (value.starts_with("0x") || value.starts_with("0X"));
            const auto color = hex ? ParseInteger(value.substr(2), 16) : ParseInteger(value);
            if (!color || *color < 0 || *color > 0xFFFFFFFFll) {
                throw Bad(name, value, "a colour such as 0x00FFFFFF");
            }
            style.fontColor = uint32_t(*color);
        } else if (name == "font-charset") {
            style.fontCharset = IntIn(name, value, -1, 255, "a character set number");
        } else if (name == "bottom-offset") {
            style.bottomOffset = IntIn(name, value, 0, 4096, "pixels from the bottom");
        } else if (name == "font-border") {
            style.fontBorder = IntIn(name, value, 0, 100, "an outline width in pixels");
        } else if (name == "text-align") {
            if (value == "left") {
                style.textAlign = TextAlign::Left;
            } else if (value == "center") {
                style.textAlign = TextAlign::Center;
            } else if (value == "right") {
                style.textAlign = TextAlign::Right;
            } else {
                throw Bad(name, value, "left, center or right");
            }
        } else if (name == "video-width") {
            style.videoWidth = IntIn(name, value, 8, 4096, "a width in pixels up to 4096");
        } else if (name == "video-height") {
            style.videoHeight = IntIn(name, value, 8, 4096, "a height in pixels up to 4096");
        } else if (name == "fps") {
            // Narrower than a video stream's: the frame arithmetic multiplies 90 kHz times by
            // both terms, and a subtitle frame rate above 300 means nothing.
            const auto rate = ParseFrameRate(value);
            if (!rate || rate->num > 1000000 || rate->den > 1000000 ||
                double(rate->num) / double(rate->den) > 300) {
                throw Bad(name, value, "a frame rate such as 23.976 or 25");
            }
            style.fpsNum = rate->num;
            style.fpsDen = rate->den;
        } else if (name == "fonts-from") {
            style.fontsFrom = value;
        } else if (name == "track" || name == "lang" || name == "timeshift") {
            // the line's, not the drawing's
        } else if (warnings) {
            // Without a warnings list, unknown names are dropped silently.
            warnings->push_back("unknown text-track option \"" + name + "\" ignored");
        }
    }
    // Checked after the loop because the map yields bottom-offset before video-height. Defaults
    // count too: video-height=32 alone fails against the default offset of 32.
    if (style.bottomOffset >= style.videoHeight) {
        throw Bad("bottom-offset", std::to_string(style.bottomOffset),
                  "less than the video height");
    }
    return style;
}

TextStyle ParseTextStyleFields(const std::vector<std::string>& fields,
                               std::vector<std::string>* warnings) {
    std::map<std::string, std::string> attributes;
    for (const auto& raw : fields) {
        const std::string field = Trim(raw);
        const size_t equals = field.find('=');
        // The piece is already trimmed, so " =60" is refused for its empty name as well.
        if (equals == std::string::npos || equals == 0) {
            throw MuxError("text-track option \"" + field + "\" is not name=value");
        }
        std::string value = Trim(field.substr(equals + 1));
        // Quotes come off after trimming, so spaces inside them survive; a lone quote character
        // stays part of the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // A repeated name keeps its last value: font-size=60 followed by font-size=40 leaves 40.
        attributes[Trim(field.substr(0, equals))] = value;
    }
    return ParseTextStyle(attributes, warnings);
}

}  // namespace tsmuxer
