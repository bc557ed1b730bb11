#include "ass_script.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace tsmuxer {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

std::string WithoutMark(const std::string& text) {
    return text.rfind(kUtf8Mark, 0) == 0 ? text.substr(3) : text;
}

// "h:mm:ss.cc" on the 90 kHz clock; -1 when it is not a time.
int64_t ParseAssTime(const std::string& text) {
    int h = 0, m = 0, s = 0, cs = 0;
    char c1 = 0, c2 = 0, c3 = 0;
    std::istringstream in(text);
    if (!(in >> h >> c1 >> m >> c2 >> s >> c3 >> cs) || c1 != ':' || c2 != ':' || c3 != '.' ||
        h < 0 || m < 0 || s < 0 || cs < 0) {
        return -1;
    }
    return ((int64_t(h) * 3600 + m * 60 + s) * 100 + cs) * 900;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The event fields in the order every script is given to the renderer in; the first is
// "Layer" in ASS, "Marked" in SSA.
constexpr const char* kEventFields[] = {"start",   "end",     "style",  "name", "marginl",
                                        "marginr", "marginv", "effect", "text"};

// An [Events] section's "Format:" line: the names of a dialogue line's fields, in order.
struct EventFormat {
    std::vector<std::string> names;  // lower case, trimmed
    bool ssa = false;                // "Marked" instead of "Layer"
    // The usual order, in which a dialogue line is read as it stands.
    bool usual() const {
        if (names.size() != 10 || names[0] != (ssa ? "marked" : "layer")) {
            return false;
        }
        for (size_t i = 0; i < 9; ++i) {
            if (names[i + 1] != kEventFields[i]) {
                return false;
            }
        }
        return true;
    }
    std::string line() const {
        return std::string("Format: ") + (ssa ? "Marked" : "Layer") +
               ", Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
    }
};

EventFormat ParseEventFormat(const std::string& list) {
    EventFormat format;
    std::istringstream names(list);
    std::string name;
    bool layer = false;
    while (std::getline(names, name, ',')) {
        format.names.push_back(Lower(Trimmed(name)));
        layer = layer || format.names.back() == "layer";
        format.ssa = format.ssa || format.names.back() == "marked";
    }
    format.ssa = format.ssa && !layer;
    return format;
}

// A dialogue line's fields (after "Dialogue:") as the usual order has them, read by the
// names of its format: the text takes the rest of the line, commas and all; a field the
// format does not name gets the value the renderer gives it.
std::string InUsualOrder(const std::string& fields, const EventFormat& format) {
    std::vector<std::string> values;
    size_t at = std::min(fields.find_first_not_of(' '), fields.size());
    for (size_t i = 0; i < format.names.size(); ++i) {
        const bool last = i + 1 == format.names.size();
        const size_t comma = last ? std::string::npos : fields.find(',', at);
        if (!last && comma == std::string::npos) {
            return {};  // a short line
        }
        values.push_back(fields.substr(at, comma == std::string::npos ? comma : comma - at));
        at = comma + 1;
    }
    const auto value = [&](const std::string& name, const std::string& otherwise) {
        for (size_t i = 0; i < format.names.size(); ++i) {
            if (format.names[i] == name) {
                // The text keeps its blanks; the other fields are read as words.
                return name == "text" ? values[i] : Trimmed(values[i]);
            }
        }
        return otherwise;
    };
    std::string usual = format.ssa ? value("marked", "Marked=0") : value("layer", "0");
    for (const char* name : kEventFields) {
        const std::string otherwise = std::string(name) == "style"                ? "Default"
                                      : std::string(name).rfind("margin", 0) == 0 ? "0"
                                                                                  : "";
        usual += "," + value(name, otherwise);
    }
    return usual;
}

}  // namespace

bool LooksLikeAssScript(const std::string& text) {
    return WithoutMark(text).rfind("[Script Info]", 0) == 0;
}

AssScript ReadAssScript(const std::string& text) {
    AssScript script;
    std::istringstream lines(WithoutMark(text));
    std::string line;
    std::string section;
    // A script whose Format line orders the event fields otherwise is given to the renderer
    // in the usual order, its Format line and each dialogue line rewritten alike.
    EventFormat format;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            section = Lower(Trimmed(line));
        }
        if (section == "[events]" && line.rfind("Format:", 0) == 0) {
            format = ParseEventFormat(line.substr(7));
            if (!format.usual()) {
                script.header += format.line() + "\n";
                continue;
            }
            format = {};
        }
        if (line.rfind("Dialogue:", 0) != 0) {
            // Comments are dropped with the dialogue: they show nothing.
            if (line.rfind("Comment:", 0) != 0) {
                script.header += line + "\n";
            }
            continue;
        }
        // Dialogue: <layer or marked>,<start>,<end>,<the rest>
        const std::string fields =
            format.names.empty() ? line.substr(9) : InUsualOrder(line.substr(9), format);
        const size_t first = fields.find(',');
        const size_t second = first == std::string::npos ? first : fields.find(',', first + 1);
        const size_t third = second == std::string::npos ? second : fields.find(',', second + 1);
        if (third == std::string::npos) {
            continue;
        }
        SubtitleCue cue;
        cue.start = ParseAssTime(fields.substr(first + 1, second - first - 1));
        cue.end = ParseAssTime(fields.substr(second + 1, third - second - 1));
        if (cue.start < 0 || cue.end <= cue.start) {
            continue;
        }
        size_t lead = 0;
        while (lead < first && fields[lead] == ' ') {
            ++lead;
        }
        cue.text = fields.substr(lead, first - lead) + fields.substr(third);
        script.cues.push_back(std::move(cue));
    }
    return script;
}

AssScript ReadAssFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!LooksLikeAssScript(text.str())) {
        return {};
    }
    return ReadAssScript(text.str());
}

std::string AssDialogueLine(const SubtitleCue& cue) {
    const size_t comma = cue.text.find(',');
    if (comma == std::string::npos) {
        return {};
    }
    return "Dialogue: " + cue.text.substr(0, comma) + ",0:00:00.00,9:00:00.00" +
           cue.text.substr(comma) + "\n";
}

}  // namespace tsmuxer
