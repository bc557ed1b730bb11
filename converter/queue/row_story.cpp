/*
 * Builds the text that explains one queue row, from the row itself and, for a skipped job, a look
 * at the disk. RowStory puts the lines together: it asks TranscodeMeaning about the code in the
 * Transcode column and SkipReason when the status is "Skipped", then adds the row's own reason and
 * warnings. A part with nothing to say adds no line. The row is only read, and no state is kept
 * between calls.
 */
#include "converter/queue/row_story.h"

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"

namespace korvane {

// The whole column must equal "Yes (" + code + ")", so the order of the table does not matter and
// a code within a longer text is not found. A code without an entry gives "", and RowStory then
// leaves its Transcode line out.
std::string TranscodeMeaning(const std::string& transcodeColumn) {
    static const struct {
        const char* code;
        const char* meaning;
    } kCodes[] = {
        {"SUB", "subtitles are burned into the picture, which needs a new encode"},
        {"CFG", "Video Transcoding is set to Always"},
        {"REF",
         "the video needs more reference frames or a larger decoder buffer than the PS3's "
         "H.264 level 4.1 allows"},
        {"RES", "AVCHD needs a picture of at least 1280x584, and this video is smaller"},
        {"VFR", "the video has a variable frame rate, which the PS3 cannot play"},
        {"Unsupported", "the PS3 cannot play this video codec"},
        {"CODEC",
         "the PS3 decodes only H.264 and MPEG-2 video; this one (such as HEVC, AV1, VP9 or MPEG-4 "
         "ASP) is encoded again"},
        {"PROFILE", "the video uses an H.264 profile above High, which the PS3 cannot decode"},
        {"10BIT", "the video has more than 8 bits per sample, which the PS3 cannot decode"},
        {"CHROMA", "the video's colours are not stored as 4:2:0, which the PS3 cannot decode"},
        {"SIZE", "the picture is larger than 1920x1080; it is scaled down to fit"},
        {"FPS",
         "the frame rate is above what the PS3 plays (30 fps above 720 lines, 60 fps at 720 "
         "lines or fewer) or one an AVCHD tree cannot hold"},
        {"HDR", "the video is HDR (PQ, HLG or BT.2020 colours), which the PS3 shows only as SDR"},
    };
    for (const auto& entry : kCodes) {
        if (transcodeColumn == std::string("Yes (") + entry.code + ")") {
            return entry.meaning;
        }
    }
    return {};
}

// The row does not hold the output's path, so it is put together again from the destination, the
// source's name and the extension: "/in/Film.0000.ts" with "/out" and "Automatic" gives
// "Film.0000", then "Film", then "/out/Film.mpg".
std::string SkipReason(const JobRow& row) {
    const std::string& F = row.columns[colFullPath];
    const std::string& dest = row.columns[colDestDir];
    std::string prefix = FileNameOf(F);
    prefix.erase(prefix.size() - ExtensionOf(prefix).size());
    if (!prefix.empty() && prefix.back() == '.') {
        prefix.pop_back();
    }
    const std::string lower = ToLower(F);
    // The ".ts" is already gone here, so the prefix ends in ".0000" or ".0001" and has at least
    // the five characters erased.
    if (EndsWith(lower, ".0000.ts") || EndsWith(lower, ".0001.ts")) {
        prefix.erase(prefix.size() - 5);
    }
    const std::string extension =
        row.columns[colOutputExt] == "Automatic" || row.columns[colOutputExt].empty()
            ? "mpg"
            : row.columns[colOutputExt];
    const std::string output = dest + "/" + prefix + "." + extension;
    const std::string rule = " (\"Ignore Already Converted\" is on)";
    // An output may bear the name of the MKV inside the archive, which the row does not tell. When
    // no file named after the archive exists, the text names only the folder.
    if (EndsWith(lower, ".rar") && !FileExists(output)) {
        return "An output named after the MKV file inside this archive already exists in " + dest +
               rule + ".";
    }
    return "The output " + output + " already exists" + rule + ".";
}

std::string RowStory(const JobRow& row) {
    std::string story = row.columns[colFullPath] + "\nStatus: " + row.columns[colStatus];
    const std::string meaning = TranscodeMeaning(row.columns[colTranscode]);
    if (!meaning.empty()) {
        story += "\nTranscode: " + row.columns[colTranscode] + ": " + meaning;
    }
    if (row.columns[colStatus] == "Skipped") {
        story += "\n" + SkipReason(row);
    }
    if (!row.reason.empty()) {
        story += "\nReason: " + row.reason;
    }
    // A few warnings say why; a job with many has them all in its log.
    constexpr size_t kShown = 5;
    for (size_t i = 0; i < row.warnings.size() && i < kShown; ++i) {
        story += "\nWarning: " + row.warnings[i];
    }
    // With 7 warnings, five are shown and this line counts the other 2; with exactly five it is
    // left out.
    if (row.warnings.size() > kShown) {
        story += "\n... and " + std::to_string(row.warnings.size() - kShown) +
                 " more warnings in the job's log";
    }
    return story;
}

}  // namespace korvane
