#include "ass_script.h"

#include <fstream>
#include <sstream>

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

}  // namespace

bool LooksLikeAssScript(const std::string& text) {
    return WithoutMark(text).rfind("[Script Info]", 0) == 0;
}

AssScript ReadAssScript(const std::string& text) {
    AssScript script;
    std::istringstream lines(WithoutMark(text));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("Dialogue:", 0) != 0) {
            // Comments are dropped with the dialogue: they show nothing.
            if (line.rfind("Comment:", 0) != 0) {
                script.header += line + "\n";
            }
            continue;
        }
        // Dialogue: <layer or marked>,<start>,<end>,<the rest>
        const std::string fields = line.substr(9);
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
