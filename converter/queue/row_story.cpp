#include "converter/queue/row_story.h"

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"

namespace korvane {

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
    };
    for (const auto& entry : kCodes) {
        if (transcodeColumn == std::string("Yes (") + entry.code + ")") {
            return entry.meaning;
        }
    }
    return {};
}

std::string SkipReason(const JobRow& row) {
    const std::string& F = row.columns[colFullPath];
    const std::string& dest = row.columns[colDestDir];
    std::string prefix = FileNameOf(F);
    prefix.erase(prefix.size() - ExtensionOf(prefix).size());
    if (!prefix.empty() && prefix.back() == '.') {
        prefix.pop_back();
    }
    const std::string lower = ToLower(F);
    if (EndsWith(lower, ".0000.ts") || EndsWith(lower, ".0001.ts")) {
        prefix.erase(prefix.size() - 5);
    }
    const std::string extension =
        row.columns[colOutputExt] == "Automatic" || row.columns[colOutputExt].empty()
            ? "mpg"
            : row.columns[colOutputExt];
    const std::string output = dest + "/" + prefix + "." + extension;
    const std::string rule = " (\"Ignore Already Converted\" is on)";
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
    return story;
}

}  // namespace korvane
