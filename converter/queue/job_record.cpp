/*
 * Turns the user's settings into the 26 column texts of a queued job. Stored texts pass through
 * JobSettingsFromStore, which checks list positions and boxes and gives a JobSettings;
 * SettingsColumns then writes what both modes share, and FileJobColumns or DirectoryJobColumns
 * adds the columns of its mode. doaddfile hands a File-mode result to the queue. Since the columns
 * hold texts of their own, a later change of the settings leaves a job already queued as it was.
 */
#include "converter/queue/job_record.h"

#include <cmath>
#include <cstdlib>

#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/queue/language_list.h"
#include "converter/queue/option_lists.h"

namespace korvane {

namespace {

std::optional<double> WholeNumberOf(std::string_view text) {
    const std::optional<double> value = NumberText(text);
    if (!value) {
        return std::nullopt;
    }
    // Halves go to the even neighbour, as a stored "1.5" always did.
    return std::nearbyint(*value);
}

template <size_t N>
std::string EntryAt(const std::array<std::string_view, N>& entries, int position) {
    if (position < 0 || position >= static_cast<int>(N)) {
        return {};
    }
    return std::string(entries[static_cast<size_t>(position)]);
}

std::string Box(bool checked) {
    return checked ? "1" : "0";
}

// What both modes write: the destination, the setting snapshot and the "Queued" status.
JobColumns SettingsColumns(const std::string& fullPath, const JobSettings& settings) {
    // The braces start every column as an empty string; colIgnoreSample is written by neither mode
    // and stays so.
    JobColumns c{};
    c[colFileName] = FileNameOf(fullPath);
    c[colFullPath] = fullPath;
    c[colDestDir] = settings.destdir;
    c[colTranscode] = EntryAt(kTranscodeEntries, settings.transcode);
    c[colSubtitles] = sublangcode(settings);
    c[colLanguage] = audlangcode(settings);
    // Position 1 stores "4194303", the part size in KiB, not the list text; a position outside the
    // list leaves the column empty.
    if (settings.splitsize >= 0 && settings.splitsize < static_cast<int>(kSplitEntries.size())) {
        c[colSplit] = std::string(kSplitEntries[static_cast<size_t>(settings.splitsize)].kib);
    }
    c[colStatus] = "Queued";
    c[colTempDir] = settings.tempdir;
    c[colOutputExt] = EntryAt(kExtensionEntries, settings.newfileext);
    c[colUsePcm] = Box(settings.usepcm);
    c[colUse448] = Box(settings.use448);
    c[colAlwaysEncodeSubs] = Box(settings.subalways);
    c[colSubsFromFile] = Box(settings.subsrt);
    c[colOverscan] = Box(settings.overscan);
    // "x264 High Bitrate (Slow)" travels as "x264 High Bitrate".
    c[colTranscodeCodec] =
        TrimSpaces(GetDelimitedField(1, EntryAt(kCodecEntries, settings.vcodec), "("));
    c[colLargeSubs] = Box(settings.largesubs);
    c[colRepairAc3] = Box(settings.repairac3);
    // The position itself is stored here, not the list text, and it is not range-checked at this
    // point.
    c[colOutputType] = std::to_string(settings.outputtype);
    c[colOldFileFormat] = Box(settings.usem2ts);
    c[colTranscodeDts] = Box(settings.nodtsinpcm);
    return c;
}

}  // namespace

int StoredListPosition(std::string_view text, int entries, int fallback) {
    const std::optional<double> value = WholeNumberOf(text);
    // Tested while still a double, because casting a number too large for int is undefined. With 3
    // entries, "2.5" rounds to 2 and is kept, while "2.6" rounds to 3 and gives the fallback.
    if (!value || *value < 0 || *value >= entries) {
        return fallback;
    }
    return static_cast<int>(*value);
}

bool StoredBox(std::string_view text, bool fallback) {
    const std::optional<double> value = WholeNumberOf(text);
    // Rounding comes first, so "0.6" counts as 1 and is a checked box; "2" gives the fallback.
    if (!value || (*value != 0 && *value != 1)) {
        return fallback;
    }
    return *value == 1;
}

JobSettings JobSettingsFromStore(const std::function<std::string(std::string_view key)>& get) {
    JobSettings s;
    const auto list = [&](std::string_view key, size_t entries, int fallback) {
        return StoredListPosition(get(key), static_cast<int>(entries), fallback);
    };
    const auto box = [&](std::string_view key, bool fallback) {
        return StoredBox(get(key), fallback);
    };
    s.audlang = list("audlang", kLanguageCount, kEnglishPosition);
    s.splitsize = list("splitsize", kSplitEntries.size(), 0);
    s.transcode = list("transcode", kTranscodeEntries.size(), 0);
    // One position more than the audio list, for "None" at 0: 453 positions, 0 to 452.
    s.sublang = list("sublang", kLanguageCount + 1, 0);
    s.newfileext = list("newfileext", kExtensionEntries.size(), 0);
    s.vcodec = list("vcodec", kCodecEntries.size(), 0);
    s.outputtype = list("outputtype", kOutputTypeEntries.size(), 0);
    s.usem2ts = box("usem2ts", false);
    s.usepcm = box("usepcm", false);
    s.use448 = box("use448", false);
    s.subalways = box("subalways", false);
    s.subsrt = box("subsrt", false);
    s.overscan = box("overscan", false);
    s.largesubs = box("largesubs", false);
    s.repairac3 = box("repairac3", false);
    s.nodtsinpcm = box("nodtsinpcm", false);
    s.tempdir = get("tempdir");
    s.destdir = get("destdir");
    return s;
}

std::string LanguageCodeOf(std::string_view entry) {
    // A shorter entry would make size() - 4 wrap around, as it is unsigned. "English (ENG)" has 13
    // characters, so its code is taken from index 9.
    if (entry.size() < 4) {
        return {};
    }
    return std::string(entry.substr(entry.size() - 4, 3));
}

std::string sublangcode(const JobSettings& settings) {
    if (settings.sublang == 0) {
        return "None";
    }
    if (settings.sublang < 1 || settings.sublang > kLanguageCount) {
        return {};
    }
    // The list is shifted by "None": position 1 is entry 0, and 452, still allowed above, is entry
    // 451.
    return LanguageCodeOf(kLanguageEntries[static_cast<size_t>(settings.sublang - 1)]);
}

std::string audlangcode(const JobSettings& settings) {
    if (settings.audlang < 0 || settings.audlang >= kLanguageCount) {
        return {};
    }
    return LanguageCodeOf(kLanguageEntries[static_cast<size_t>(settings.audlang)]);
}

JobColumns FileJobColumns(const std::string& FileName, const JobSettings& settings,
                          bool deletefile) {
    JobColumns c = SettingsColumns(FileName, settings);
    c[colMode] = "File";
    c[colDeleteAfter] = Box(deletefile);
    return c;
}

JobColumns DirectoryJobColumns(const std::string& fullPath, const JobSettings& settings,
                               bool skipexisting, bool deletedir, const std::string& sourceDir) {
    JobColumns c = SettingsColumns(fullPath, settings);
    c[colMode] = "Directory";
    // The skip box and the scan's top folder are recorded for Directory mode alone; File mode
    // leaves both columns empty.
    c[colIgnoreConverted] = Box(skipexisting);
    c[colDeleteAfter] = Box(deletedir);
    c[colSourceDir] = sourceDir;
    return c;
}

std::optional<std::string> doaddfile(JobQueue& queue, const std::string& FileName,
                                     const JobSettings& settings, bool deletefile) {
    return queue.add(FileJobColumns(FileName, settings, deletefile));
}

}  // namespace korvane
