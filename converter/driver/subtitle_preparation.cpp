// Subtitles: the external file next to the source, and the text track of the AVCHD outputs.

#include <iostream>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/driver/analysis.h"
#include "converter/driver/stream_choice.h"
#include "converter/driver/subtitle_fonts.h"
#include "converter/driver/subtitle_text.h"
#include "converter/job/worker.h"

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

bool findsubtitlefile(Form1& job) {
    if (job.column(colSubsFromFile) != "1") {
        return true;
    }
    const std::string base = SubtitleBaseName(job.thefilename);
    const std::pair<const char*, const char*> kinds[] = {
        {".srt", "text/utf8"}, {".ass", "text/ass"}, {".ssa", "text/ssa"}};
    for (const auto& [extension, type] : kinds) {
        if (FileExists(base + extension)) {
            job.srtfile = base + extension;
            job.subtype = type;
            break;
        }
    }
    return true;
}

namespace {

// Takes the chosen text track out of the MKV into a temp file of its own, which becomes the
// job's subtitle file; false once the job has ended.
bool extracttexttrack(Form1& job) {
    job.setstatus("MKV Extract");
    const std::string extension = job.subtype == "text/ssa"   ? ".ssa"
                                  : job.subtype == "text/ass" ? ".ass"
                                                              : ".srt";
    const std::string track = job.substream + ":" + job.tempFile(extension);
    job.substream.clear();
    job.srtfile = job.tempFile(extension);
    if (job.stopped()) {
        return false;
    }
    job.startprogress(Monitor::xprogress);
    job.ExecuteDos({job.appdir + "/mkvextract", "tracks", job.thefilename, track}, false);
    job.endprogress(Monitor::xprogress);
    if (job.stopped()) {
        return false;
    }
    if (job.toolfailed() || !FileExists(job.srtfile)) {
        job.failjob("Error extracting from mkv!", !job.toolreason().empty()
                                                      ? job.toolreason()
                                                      : "mkvextract wrote no subtitle file");
        return false;
    }
    return true;
}

}  // namespace

bool preparesubtitles(Form1& job) {
    const std::string outputtype = job.column(colOutputType);
    if (outputtype != "1" && outputtype != "2") {
        // A single file gets its subtitles burnt in by the encoder, which reads a track of the
        // source itself; but an HDR film, or one of variable rate or written at another rate
        // than its own, reaches the encoder through a decoder's pipe, without its tracks. Its
        // text track is drawn from a file instead (a picture track is laid over the film by
        // that decoder).
        if ((!job.vtonemap || job.vtonemapfrom.empty()) && !job.vfr && job.vrate.empty()) {
            return true;
        }
        if (!job.substream.empty() && !IsBitmapSubtitle(job.subtype)) {
            if (!extracttexttrack(job)) {
                return false;
            }
            // Matroska holds its text in UTF-8; the mark says so to the burn-in, which would
            // otherwise read a file without it in the subtitle language's code page.
            const std::string text = ReadWholeFile(job.srtfile);
            if (text.rfind("\xEF\xBB\xBF", 0) != 0) {
                WriteWholeFile(job.srtfile, "\xEF\xBB\xBF" + text);
            }
        }
        // A styled script drawn from a file (the track just taken out, or the file next to the
        // film) uses the MKV's attached fonts, as it does when the encoder reads the MKV itself.
        if (!job.srtfile.empty() && (job.subtype == "text/ass" || job.subtype == "text/ssa")) {
            return takeattachedfonts(job);
        }
        return true;
    }

    // A PGS track goes to the muxer straight from the MKV.
    if (!job.substream.empty() && IsBitmapSubtitle(job.subtype)) {
        return true;
    }
    // The chosen track comes out of the MKV as a file of its own.
    if (!job.substream.empty() && !extracttexttrack(job)) {
        return false;
    }
    if (job.srtfile.empty()) {
        return true;
    }

    // A clean SRT in the temp folder, repaired; an ASS or SSA script is kept whole, for the muxer
    // draws it with its own styles. The source is read before the result is written, since an
    // extracted track is that same file. The line steps work on bytes: UTF-16 text is made UTF-8
    // before them.
    const std::string target = job.tempFile(".srt");
    std::string converted;
    std::string shown;  // what the cues show, as SRT
    if (job.subtype == "text/utf8") {
        job.setstatus("Fixing SRT");
        converted = RepairSrt(Utf16ToUtf8(ReadWholeFile(job.srtfile)));
        shown = converted;
    } else if (job.subtype == "text/ass" || job.subtype == "text/ssa") {
        job.setstatus("Fixing " + ToUpper(job.subtype.substr(job.subtype.size() - 3)));
        converted = AssWithoutEarlyEvents(Utf16ToUtf8(ReadWholeFile(job.srtfile)));
        shown = AssToSrt(converted);
    } else {
        return true;
    }
    if (job.subtype != "text/utf8") {
        job.removetemp(job.tempFile(".ass"));
        job.removetemp(job.tempFile(".ssa"));
    }
    // The muxer refuses a text track without a single entry, and the whole film with it: the
    // film goes without subtitles instead, and the job says so.
    if (!HasSrtCue(shown)) {
        job.removetemp(target);
        job.warn(
            "the subtitles hold nothing to show after the first second; the output has no "
            "subtitle track");
        job.srtfile.clear();
        job.subtype.clear();
        job.failerr = true;
        return true;
    }
    RemoveFile(target);
    job.srtfile = target;
    WriteWholeFile(target, converted);
    return true;
}

}  // namespace korvane
