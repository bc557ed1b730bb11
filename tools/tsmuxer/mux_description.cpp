/*
 * Turns the text of a mux description into options, stream lines and warnings. ParseMuxDescription
 * goes through the text line by line and hands a MUXOPT line to ParseMuxOptions and other
 * non-empty lines to ParseStreamLine. Both check values with the small parsers for shifts, sizes
 * and chapter lists, which report bad input as nullopt; the line parsers turn that into a MuxError
 * carrying the line number. Unknown options are collected as warnings and parsing goes on. Times
 * come out in 90 kHz units.
 */
#include "mux_description.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "frame_rate.h"
#include "mux_error.h"
#include "text_fields.h"

namespace tsmuxer {

namespace {

// Parses a whole field as a decimal number. The first character must be a digit, because std::stod
// would otherwise accept leading spaces, a sign, "inf" or "nan".
std::optional<double> ParseDecimal(const std::string& text) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])))) {
        return std::nullopt;
    }
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    // stod stops at the first character it cannot use, so "4.1x" is caught by comparing the length
    // it consumed.
    if (used != text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Fields separated by commas outside double quotes.
std::vector<std::string> SplitFields(const std::string& line, int lineNumber) {
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // The quotes stay in the field, since ParseStreamLine checks for them around the path.
            // A line V_MPEG-2, "a,b.m2v", fps=25 gives three fields, with the comma inside the
            // path kept.
            current += c;
        } else if (c == ',' && !quoted) {
            fields.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted) {
        throw MuxError("line " + std::to_string(lineNumber) + ": unterminated quote");
    }
    // The last field has no comma after it. This also means the result has at least one field, so
    // callers may read fields[0] unchecked.
    fields.push_back(Trim(current));
    return fields;
}

// Ties the stream type as written to a codec. The video flag decides which options ParseStreamLine
// accepts: fps, level, insertSEI and contSPS for video, timeshift for the others. A_MP2 and A_MP3
// share one codec value, and only codecText still tells them apart.
struct CodecName {
    const char* text;
    Codec codec;
    bool video;
};
constexpr CodecName kCodecs[] = {
    {"V_MPEG4/ISO/AVC", Codec::H264, true},
    {"V_MPEG-2", Codec::Mpeg2, true},
    {"A_AC3", Codec::Ac3, false},
    {"A_DTS", Codec::Dts, false},
    {"A_LPCM", Codec::Lpcm, false},
    {"A_AAC", Codec::Aac, false},
    {"A_MP3", Codec::Mp3, false},
    {"A_MP2", Codec::Mp3, false},
    {"S_TEXT/UTF8", Codec::TextSubtitle, false},
    {"S_HDMV/PGS", Codec::PgsSubtitle, false},
};

// Splits the rest of the line at white space, so an option's value cannot contain a space. An
// option given twice keeps the later value.
void ParseMuxOptions(const std::string& line, int lineNumber, MuxDescription& description) {
    // Drops the word MUXOPT, which the caller has already matched.
    std::istringstream words(line.substr(6));
    std::string word;
    auto& options = description.options;
    while (words >> word) {
        const size_t equals = word.find('=');
        // Without "=", find() gives npos and substr() returns the whole word as the name.
        const std::string name = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (name == "--no-pcr-on-video-pid") {
            options.noPcrOnVideoPid = true;
        } else if (name == "--new-audio-pes") {
            options.newAudioPes = true;
        } else if (name == "--vbr") {
            options.vbr = true;
        } else if (name == "--split-size") {
            const auto size = ParseSize(value);
            // The limit is in bytes: 1MB passes exactly, 976KiB is 999424 and fails.
            if (!size || *size < 1000000) {
                throw MuxError("line " + std::to_string(lineNumber) + ": bad split size \"" +
                               value + "\" (at least 1MB, as NKiB, NMiB, NMB, NGB ...)");
            }
            options.splitBytes = *size;
        } else if (name == "--blu-ray" || name == "--avchd") {
            options.treeOption = name;
        } else if (name == "--custom-chapters") {
            // Chapters belong to a disc tree's playlist; a transport-stream file has none.
            const auto chapters = ParseChapterList(value);
            if (!chapters) {
                throw MuxError("line " + std::to_string(lineNumber) + ": bad chapter list \"" +
                               value + "\" (times as HH:MM:SS.mmm separated by \";\")");
            }
            options.customChapters = *chapters;
        } else if (name == "--auto-chapters") {
            const auto minutes = ParseInteger(value);
            if (!minutes || *minutes < 1 || *minutes > 24 * 60) {
                throw MuxError("line " + std::to_string(lineNumber) + ": bad chapter interval \"" +
                               value + "\" (whole minutes from 1 to 1440)");
            }
            // Minutes to 90 kHz units: 5 becomes 5 * 60 * 90000 = 27000000.
            options.autoChapterInterval = *minutes * 60 * 90000;
        } else if (name == "--start-time") {
            const auto start = ParseShift(value);
            // ParseShift also accepts negative values, which make no sense as a start time. Zero
            // is allowed and stays distinct from an option not given, because startTime is an
            // optional.
            if (!start || *start < 0) {
                throw MuxError("line " + std::to_string(lineNumber) + ": bad start time \"" +
                               value + "\" (such as 600s or 1000ms, within a day)");
            }
            options.startTime = *start;
        } else {
            description.warnings.push_back("line " + std::to_string(lineNumber) +
                                           ": unknown option \"" + word + "\" ignored");
        }
    }
}

// Parses one stream line: the type, the quoted path, then the options in any order. A known option
// with a bad value throws; an unknown one only adds a warning to the description.
StreamLine ParseStreamLine(const std::string& line, int lineNumber, MuxDescription& description) {
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    const std::vector<std::string> fields = SplitFields(line, lineNumber);
    StreamLine stream;
    stream.lineNumber = lineNumber;
    stream.codecText = fields[0];
    bool known = false, video = false;
    for (const auto& codec : kCodecs) {
        if (fields[0] == codec.text) {
            stream.codec = codec.codec;
            video = codec.video;
            known = true;
        }
    }
    if (!known) {
        throw MuxError(where + "unknown stream type \"" + fields[0] + "\"");
    }
    // A length of at least 3 means two quotes with something between them, so an empty path is
    // refused here.
    if (fields.size() < 2 || fields[1].size() < 3 || fields[1].front() != '"' ||
        fields[1].back() != '"') {
        throw MuxError(where + "expected a file name in double quotes after \"" + fields[0] + "\"");
    }
    stream.path = fields[1].substr(1, fields[1].size() - 2);
    if (stream.codec == Codec::TextSubtitle) {
        // Its many options belong to the subtitle renderer; the language labels the stream and
        // the track number picks a source's text track.
        for (size_t i = 2; i < fields.size(); ++i) {
            if (fields[i].rfind("lang=", 0) == 0) {
                stream.lang = Trim(fields[i].substr(5));
            } else if (fields[i].rfind("track=", 0) == 0) {
                const auto track = ParseInteger(Trim(fields[i].substr(6)));
                if (!track || *track < 0 || *track > 0xFFFF) {
                    throw MuxError(where + "bad value \"" + fields[i].substr(6) +
                                   "\" for track (a track number)");
                }
                stream.track = int(*track);
            } else {
                // Kept in the order written and without a warning, unlike unknown options of the
                // other stream types.
                stream.styleFields.push_back(fields[i]);
            }
        }
        return stream;
    }
    for (size_t i = 2; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        const size_t equals = field.find('=');
        const std::string name = Trim(field.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : Trim(field.substr(equals + 1));
        const bool hasValue = equals != std::string::npos;
        // Builds the exception without throwing it, so that each call site reads "throw bad(...)"
        // and the compiler sees the branch end there.
        auto bad = [&](const std::string& expected) {
            return MuxError(where + "bad value \"" + value + "\" for " + name + " (" + expected +
                            ")");
        };
        // Reached by an empty field, as after a trailing comma, and by a field such as "=5".
        if (name.empty()) {
            throw MuxError(where + "empty option");
        } else if (name == "track") {
            const auto track = ParseInteger(value);
            if (!track || *track < 0 || *track > 0xFFFF) {
                throw bad("a track number");
            }
            stream.track = int(*track);
        } else if (name == "lang") {
            // A language only labels the stream in a disc playlist.
            stream.lang = value;
        } else if (video && name == "fps") {
            const auto rate = ParseFrameRate(value);
            if (!rate) {
                throw bad("a frame rate such as 23.976 or 25");
            }
            // The rate is kept both as a fraction and as the text the user wrote.
            stream.fps = AVRational{rate->num, rate->den};
            stream.fpsText = value;
        } else if (video && name == "level") {
            const auto level = ParseDecimal(value);
            if (!level || *level < 1 || *level > 6.2) {
                throw bad("an H.264 level such as 4.1");
            }
            // The level is stored times ten, so 4.1 becomes 41. Rounding matters because a decimal
            // such as 4.1 has no exact binary form, and a product just below the whole number
            // would be cut to the next lower level.
            stream.levelIdc = uint32_t(std::lround(*level * 10));
        } else if (video && name == "insertSEI" && !hasValue) {
            // With a value attached, as in "insertSEI=1", the test fails and the field ends up in
            // the unknown option warning.
            stream.insertSei = true;
        } else if (video && name == "contSPS" && !hasValue) {
            stream.continuousSps = true;
        } else if (!video && name == "timeshift") {
            const auto shift = ParseShift(value);
            if (!shift) {
                throw bad("milliseconds such as -120ms, within a day");
            }
            stream.timeshift = *shift;
        } else {
            // Options of the wrong kind of stream also land here, such as fps on an audio line or
            // timeshift on a video line.
            description.warnings.push_back(where + "unknown option \"" + field + "\" ignored");
        }
    }
    return stream;
}

}  // namespace

std::optional<int64_t> ParseShift(const std::string& text) {
    int64_t scale = 0;
    std::string number;
    // "ms" must be tested before "s", as it ends in "s" too. A scale left at 0 means that no unit
    // was found, which is refused below.
    if (text.size() > 2 && text.ends_with("ms")) {
        number = text.substr(0, text.size() - 2);
        scale = 90;
    } else if (text.size() > 1 && text.ends_with("s")) {
        number = text.substr(0, text.size() - 1);
        scale = 90000;
    }
    const auto value = ParseInteger(number);
    // Bounded before scaling, so that no value can overflow the 90 kHz count.
    constexpr int64_t kDay = 24 * 3600 * int64_t(90000);
    // The largest values accepted are 86400s and 86400000ms, both exactly one day. Within that,
    // "2s" gives 180000 and "-120ms" gives -10800.
    if (!scale || !value || *value > kDay / scale || *value < -kDay / scale) {
        return std::nullopt;
    }
    return *value * scale;
}

// Reads the items between semicolons one at a time, each with a cursor that must end exactly at
// the item's end. One bad item rejects the whole list, and the times keep the order in which they
// were written.
std::optional<std::vector<int64_t>> ParseChapterList(const std::string& text) {
    std::vector<int64_t> times;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(';', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty() && begin >= text.size()) {
            break;  // the final ";"
        }
        // H+:MM:SS with an optional fraction of up to three digits.
        int64_t hours = 0, minutes = 0, seconds = 0, millis = 0;
        size_t pos = 0;
        // Reads up to max digits from pos on and tells whether there were at least min. Further
        // digits are left for the next check to trip over.
        auto digits = [&](size_t min, size_t max, int64_t& value) {
            size_t n = 0;
            value = 0;
            while (pos < item.size() && n < max &&
                   std::isdigit(static_cast<unsigned char>(item[pos]))) {
                value = value * 10 + (item[pos++] - '0');
                ++n;
            }
            return n >= min;
        };
        // Moves on even when the character differs, which does no harm because the callers give up
        // at once.
        auto expect = [&](char c) { return pos < item.size() && item[pos++] == c; };
        // The order matters, as each call continues where the one before it stopped. An empty item
        // in the middle of a list fails at the first step, which needs a digit.
        if (!digits(1, 4, hours) || !expect(':') || !digits(2, 2, minutes) || !expect(':') ||
            !digits(2, 2, seconds) || minutes > 59 || seconds > 59) {
            return std::nullopt;
        }
        if (pos < item.size()) {
            if (!expect('.')) {
                return std::nullopt;
            }
            const size_t start = pos;
            if (!digits(1, 3, millis)) {
                return std::nullopt;
            }
            // Fills the fraction up to three digits, so ".5" means 500 ms and ".05" means 50 ms.
            for (size_t n = pos - start; n < 3; ++n) {
                millis *= 10;
            }
        }
        // Catches anything left over, such as a fourth digit of the fraction.
        if (pos != item.size()) {
            return std::nullopt;
        }
        // "00:05:00.5" gives 300 * 90000 + 500 * 90 = 27045000.
        times.push_back(((hours * 60 + minutes) * 60 + seconds) * 90000 + millis * 90);
    }
    // An empty text or a lone ";" names no chapter and counts as malformed.
    if (times.empty()) {
        return std::nullopt;
    }
    return times;
}

std::optional<uint64_t> ParseSize(const std::string& text) {
    struct Unit {
        const char* suffix;
        uint64_t factor;
    };
    static const Unit kUnits[] = {{"KiB", 1024ull}, {"MiB", 1024ull * 1024}, {"GiB", 1024ull << 20},
                                  {"KB", 1000ull},  {"MB", 1000000ull},      {"GB", 1000000000ull}};
    // No suffix in the table is the ending of another, so the order of the units does not matter.
    // A number without a unit matches none and gives nullopt.
    for (const auto& unit : kUnits) {
        const std::string suffix = unit.suffix;
        if (text.size() > suffix.size() && text.ends_with(suffix)) {
            const auto number = ParseInteger(text.substr(0, text.size() - suffix.size()));
            // The limit is 2^33 - 1. Times the largest factor, 2^30, that stays below 2^63, so the
            // product cannot overflow. Testing for a positive number first keeps the cast from
            // turning a negative one into a huge value.
            if (!number || *number <= 0 || uint64_t(*number) > (UINT64_MAX >> 31)) {
                return std::nullopt;
            }
            return uint64_t(*number) * unit.factor;
        }
    }
    return std::nullopt;
}

MuxDescription ParseMuxDescription(const std::string& text) {
    MuxDescription description;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sawOptions = false;
    while (std::getline(lines, line)) {
        // Empty lines are counted as well, so the numbers in messages match the lines of the text.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trim(line);
        if (trimmed.empty()) {
            continue;
        }
        // The word must stand alone: "MUXOPTS" goes on to ParseStreamLine and fails there as an
        // unknown stream type. The options line may come after stream lines or be left out, in
        // which case the defaults of MuxOptions hold.
        if (trimmed.rfind("MUXOPT", 0) == 0 &&
            (trimmed.size() == 6 || std::isspace(static_cast<unsigned char>(trimmed[6])))) {
            if (sawOptions) {
                throw MuxError("line " + std::to_string(number) + ": a second MUXOPT line");
            }
            sawOptions = true;
            ParseMuxOptions(trimmed, number, description);
            continue;
        }
        description.streams.push_back(ParseStreamLine(trimmed, number, description));
    }
    // Options alone leave nothing to mux, so this is an error even when every line was well
    // formed.
    if (description.streams.empty()) {
        throw MuxError("the mux description names no stream");
    }
    return description;
}

}  // namespace tsmuxer
