// Subtitles: the external file next to the source, and the text track of the AVCHD outputs.

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/subtitle_text.h"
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
    if (outputtype != "1" && outputtype != "2") {
        return true;  // a single file gets its subtitles burnt in by the encoder
    }

    // The chosen track comes out of the MKV as a file of its own.
    if (!substream.empty()) {
        setstatus("MKV Extract");
        const std::string extension = subtype == "text/ssa"   ? ".ssa"
                                      : subtype == "text/ass" ? ".ass"
                                                              : ".srt";
        const std::string track = substream + ":" + tempFile(extension);
        substream.clear();
        srtfile = tempFile(extension);
        if (stopped()) {
            return false;
        }
        startprogress(Monitor::xprogress);
        ExecuteDos({appdir + "/mkvextract", "tracks", thefilename, track}, false);
        endprogress(Monitor::xprogress);
        if (stopped()) {
            return false;
        }
        if (toolfailed() || !FileExists(srtfile)) {
            failjob("Error extracting from mkv!");
            return false;
        }
    }
    if (srtfile.empty()) {
        return true;
    }

    // A clean SRT in the temp folder: repaired, or converted from ASS or SSA. The source is
    // read before the result is written, since an extracted track is that same file.
    const std::string target = tempFile(".srt");
    std::string converted;
    if (subtype == "text/utf8") {
        setstatus("Fixing SRT");
        converted = RepairSrt(ReadWholeFile(srtfile));
    } else if (subtype == "text/ass" || subtype == "text/ssa") {
        setstatus(ToUpper(subtype.substr(subtype.size() - 3)) + " to SRT");
        converted = AssToSrt(ReadWholeFile(srtfile));
    } else {
        return true;
    }
    RemoveFile(target);
    srtfile = target;
    WriteWholeFile(target, converted);
    if (subtype != "text/utf8") {
        removetemp(tempFile(".ass"));
        removetemp(tempFile(".ssa"));
    }
    return true;
}

}  // namespace korvane
