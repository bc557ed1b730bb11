// Subtitles: the external file next to the source, and the text track of the AVCHD outputs.

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/worker.h"

namespace korvane {

namespace {

// "film.part2.rar" style volume names lose their number; the first volume keeps it.
std::string VolumeBase(const std::string& path) {
    struct Form {
        size_t length;
        std::string_view first;
    };
    for (const Form& form : {Form{12, ".part001."}, Form{11, ".part01."}, Form{10, ".part1."}}) {
        if (path.size() < form.length) {
            continue;
        }
        const std::string tail = ToLower(path.substr(path.size() - form.length));
        if (tail.rfind(".part", 0) == 0) {
            if (tail.rfind(form.first, 0) == 0) {
                return {};
            }
            return path.substr(0, path.size() - form.length);
        }
    }
    return {};
}

}  // namespace

std::string SubtitleBaseName(const std::string& source) {
    const size_t slash = source.rfind('/');
    const size_t dot = source.rfind('.');
    std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                           ? source
                           : source.substr(0, dot);
    const std::string lower = ToLower(source);
    const auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() &&
               lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".0000.ts") || endsWith(".0001.ts")) {
        base.resize(base.size() - 5);
    } else if (endsWith(".rar")) {
        if (std::string volume = VolumeBase(source); !volume.empty()) {
            base = volume;
        }
    }
    return base;
}

bool Form1::findsubtitlefile() {
    if (column(colSubsFromFile) != "1") {
        return true;
    }
    const std::string base = SubtitleBaseName(thefilename);
    const std::pair<const char*, const char*> kinds[] = {
        {".srt", "text/utf8"}, {".ass", "text/ass"}, {".ssa", "text/ssa"}};
    for (const auto& [extension, type] : kinds) {
        if (FileExists(base + extension)) {
            srtfile = base + extension;
            subtype = type;
            break;
        }
    }
    return true;
}

bool Form1::preparesubtitles() {
    const std::string outputtype = column(colOutputType);
    if ((outputtype == "1" || outputtype == "2") && (!substream.empty() || !srtfile.empty())) {
        // Extraction, repair and conversion to SRT for the text track come with the AVCHD
        // outputs; until then the job says so instead of leaving the subtitles out.
        failjob(std::string(kUnavailablePrefix) + "subtitles for AVCHD outputs");
        return false;
    }
    return true;
}

}  // namespace korvane
