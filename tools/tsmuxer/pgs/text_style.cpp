#include "text_style.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "mux_error.h"

namespace tsmuxer {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool ParseInt(const std::string& text, int64_t& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && ptr == end;
}

MuxError Bad(const std::string& name, const std::string& value, const std::string& expected) {
    return MuxError("bad value \"" + value + "\" for " + name + " (" + expected + ")");
}

int IntIn(const std::string& name, const std::string& value, int64_t low, int64_t high,
          const std::string& expected) {
    int64_t number = 0;
    if (!ParseInt(value, number) || number < low || number > high) {
        throw Bad(name, value, expected);
    }
    return int(number);
}

// "23.976", "29.97", "25", "24000/1001": the NTSC family (N * 1000/1001) written with decimals
// becomes its exact fraction.
bool ParseFps(const std::string& text, int& num, int& den) {
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        int64_t n = 0, d = 0;
        if (!ParseInt(text.substr(0, slash), n) || !ParseInt(text.substr(slash + 1), d) || n <= 0 ||
            d <= 0 || n > 1000000 || d > 1000000 || double(n) / double(d) > 300) {
            return false;
        }
        num = int(n);
        den = int(d);
        return true;
    }
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value <= 0 || value > 300) {
        return false;
    }
    for (const int base : {24, 30, 48, 60, 120}) {
        if (std::fabs(value - base * 1000.0 / 1001.0) < 0.006) {
            num = base * 1000;
            den = 1001;
            return true;
        }
    }
    num = int(std::lround(value * 1000));
    den = 1000;
    return true;
}

}  // namespace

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
            int64_t color = 0;
            const bool hex =
                value.size() > 2 && (value.starts_with("0x") || value.starts_with("0X"));
            if (!(hex ? ParseInt(value.substr(2), color, 16) : ParseInt(value, color)) ||
                color < 0 || color > 0xFFFFFFFFll) {
                throw Bad(name, value, "a colour such as 0x00FFFFFF");
            }
            style.fontColor = uint32_t(color);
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
            if (!ParseFps(value, style.fpsNum, style.fpsDen)) {
                throw Bad(name, value, "a frame rate such as 23.976 or 25");
            }
        } else if (name == "track" || name == "lang" || name == "timeshift") {
            // the line's, not the drawing's
        } else if (warnings) {
            warnings->push_back("unknown text-track option \"" + name + "\" ignored");
        }
    }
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
        if (equals == std::string::npos || equals == 0) {
            throw MuxError("text-track option \"" + field + "\" is not name=value");
        }
        std::string value = Trim(field.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        attributes[Trim(field.substr(0, equals))] = value;
    }
    return ParseTextStyle(attributes, warnings);
}

}  // namespace tsmuxer
