/*
 * Holds the table of stored settings and answers from it: SettingValueProblem checks one key and
 * value, SettingsListing prints everything. The numbers a setting takes come from the positions in
 * the option lists, so the check and the listing follow those lists without a second copy. A
 * setting with no values in the table takes any text.
 */
#include "converter/queue/setting_values.h"

#include "converter/queue/language_list.h"
#include "converter/queue/option_lists.h"

namespace korvane {

namespace {

// The values are numbered from first in list order. Reordering a list or inserting an entry
// therefore changes what an already stored number means.
template <typename Entries>
std::vector<SettingValue> ListValues(const Entries& entries, int first = 0) {
    std::vector<SettingValue> values;
    int position = first;
    for (const auto& entry : entries) {
        values.push_back({std::to_string(position++), std::string(entry)});
    }
    return values;
}

std::vector<SettingValue> Box() {
    return {{"0", "off"}, {"1", "on"}};
}

std::vector<SettingValue> SplitValues() {
    std::vector<SettingValue> values;
    for (const SplitEntry& entry : kSplitEntries) {
        // The size before the entry is added is its position, so the first gets "0". The entries
        // are structs, which ListValues cannot turn into strings.
        values.push_back({std::to_string(values.size()), std::string(entry.text)});
    }
    return values;
}

std::vector<SettingValue> SubtitleValues() {
    std::vector<SettingValue> values = {{"0", "None"}};
    // "None" takes 0, so the languages start at 1: the same language is one higher here than in
    // the audio setting.
    const std::vector<SettingValue> languages = ListValues(kLanguageEntries, 1);
    values.insert(values.end(), languages.begin(), languages.end());
    return values;
}

// How the allowed values read in a refusal: the whole list when it is short, else the range.
std::string Allowed(const std::vector<SettingValue>& values) {
    // Needs at least one value, for front() and back(); SettingValueProblem returns earlier for
    // free texts. Eleven values read "0 to 10", while ten are still listed one by one.
    if (values.size() > 10) {
        return values.front().text + " to " + values.back().text +
               " (korvane --batch "
               "--list-settings names them)";
    }
    std::string text;
    for (const SettingValue& value : values) {
        text += (text.empty() ? "" : ", ") + value.text + " (" + value.meaning + ")";
    }
    return text;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// order of the rows is the order of the listing.
const std::vector<SettingDescription>& SettingDescriptions() {
    static const std::vector<SettingDescription> table = {
        {"destdir", "Destination folder", {}},
        {"tempdir", "Temp folder", {}},
        {"outputtype", "Output Type", ListValues(kOutputTypeEntries)},
        {"vcodec", "Transcoding Codec", ListValues(kCodecEntries)},
        {"transcode", "Video Transcoding", ListValues(kTranscodeEntries)},
        {"splitsize", "File Splitting", SplitValues()},
        {"newfileext", "Output File Extension", ListValues(kExtensionEntries)},
        {"audlang", "Preferred Audio Language", ListValues(kLanguageEntries)},
        {"sublang", "Preferred Subtitle Language", SubtitleValues()},
        {"usem2ts", "Use Old File Format (M2TS, 192-byte packets)", Box()},
        {"usepcm", "Use PCM instead of AC3", Box()},
        {"use448", "Use 448kbps AC3", Box()},
        {"nodtsinpcm", "Always Transcode DTS", Box()},
        {"repairac3", "Repair AC3 Crackling", Box()},
        {"subalways", "Always Encode Subtitles", Box()},
        {"subsrt", "Load Subtitles from file", Box()},
        {"overscan", "Overscan Compensation", Box()},
        {"largesubs", "Large Subtitles", Box()},
        {"autoupdate", "Automatic Update", Box()},
        {"installed", "Installed (set by korvane)", Box()},
        {"lastver", "Last version run (set by korvane)", {}},
    };
    return table;
}

std::string SettingValueProblem(std::string_view key, std::string_view value) {
    for (const SettingDescription& setting : SettingDescriptions()) {
        if (setting.key != key) {
            continue;
        }
        if (setting.values.empty()) {
            return {};
        }
        for (const SettingValue& allowed : setting.values) {
            // The text must match exactly: "01" is refused where "1" is allowed. For usepcm=2 the
            // answer ends in "usepcm takes 0 (off), 1 (on)".
            if (allowed.text == value) {
                return {};
            }
        }
        return std::string(key) + "=" + std::string(value) + " is not a value of " +
               std::string(setting.what) + ": " + std::string(key) + " takes " +
               Allowed(setting.values);
    }
    return "unknown setting " + std::string(key);
}

// Long lists are written out in full here, which is why a refusal can give just their range and
// point to this listing.
std::string SettingsListing() {
    std::string text;
    for (const SettingDescription& setting : SettingDescriptions()) {
        text += std::string(setting.key) + "  " + std::string(setting.what) + "\n";
        if (setting.values.empty()) {
            text += "    any text\n";
        }
        for (const SettingValue& value : setting.values) {
            text += "    " + value.text + "  " + value.meaning + "\n";
        }
    }
    return text;
}

}  // namespace korvane
