#include "converter/driver/media_report.h"

#include <array>
#include <cmath>
#include <string_view>

#include "common/text_helpers.h"
#include "converter/driver/stream_choice.h"

namespace korvane {

namespace {

// The legacy report layout: the key padded into the first 33 columns, " : ", the value.
constexpr size_t kKeyColumns = 33;
constexpr size_t kValueColumn = 35;

struct BlockKey {
    std::string_view key;
    std::string ReportBlock::*field;
    std::string_view section;  // empty: taken in every section
};

// The report repeats most keys in formatted forms after the raw one; only the first is kept.
constexpr std::array<BlockKey, 11> kBlockKeys = {{
    {"id", &ReportBlock::id, ""},
    {"frame rate", &ReportBlock::framerate, "video"},
    {"codec id", &ReportBlock::codecid, ""},
    {"width", &ReportBlock::width, "video"},
    {"height", &ReportBlock::height, "video"},
    {"language", &ReportBlock::language, ""},
    {"channel(s)", &ReportBlock::channels, "audio"},
    {"sampling rate", &ReportBlock::samplingrate, "audio"},
    {"stream identifier", &ReportBlock::streamidentifier, ""},
    {"bit rate", &ReportBlock::bitrate, ""},
    {"nominal bit rate", &ReportBlock::bitrate, ""},
}};

// The block field a key fills in this section while it is still empty, or null.
std::string* OpenField(ReportBlock& block, const std::string& key) {
    for (const BlockKey& entry : kBlockKeys) {
        if (entry.key == key && (entry.section.empty() || entry.section == block.section)) {
            std::string& field = block.*entry.field;
            return field.empty() ? &field : nullptr;
        }
    }
    return nullptr;
}

// A new section starts with empty fields, except those its kind never has: they read "null"
// so that a block of any kind can be complete.
void StartSection(ReportBlock& block, const std::string& kind) {
    block = ReportBlock{};
    block.section = kind;
    if (kind == "video") {
        block.language = block.channels = block.samplingrate = "null";
    } else if (kind == "audio") {
        block.framerate = block.width = block.height = "null";
    } else if (kind == "text") {
        block.framerate = block.width = block.height = "null";
        block.channels = block.samplingrate = block.bitrate = "null";
    }
}

bool IsComplete(const ReportBlock& b) {
    // The stream identifier is not required: the stream choice reads it as 0 when missing.
    return !b.id.empty() && !b.section.empty() && !b.framerate.empty() && !b.codecid.empty() &&
           !b.height.empty() && !b.width.empty() && !b.language.empty() && !b.channels.empty() &&
           !b.samplingrate.empty() && !b.bitrate.empty();
}

void EndBlock(ReportBlock& block, const StreamPrefs& prefs, JobState& job, ReportFacts& facts) {
    if (block.language.empty()) {
        block.language = "und";
    }
    // Without its own bit rate a video is given the file's, and an audio track what the video
    // leaves of it.
    if (block.section == "video" && block.bitrate.empty()) {
        block.bitrate = std::to_string(job.mibitrate) + "000";
    }
    if (block.section == "audio" && block.bitrate.empty()) {
        block.bitrate = std::to_string(job.mibitrate - job.vbitrate) + "000";
    }
    if (block.section == "video" && block.framerate.empty()) {
        block.framerate = "23.976";
    }
    if (IsComplete(block)) {
        OfferBlock(block, prefs, job, facts);
    }
}

// The fields of the first video that the console's video rules read.
std::string* VideoFact(ReportFacts& facts, const std::string& key) {
    if (key == "format profile") {
        return &facts.profile;
    }
    if (key == "bit depth") {
        return &facts.bitdepth;
    }
    if (key == "chroma subsampling") {
        return &facts.chroma;
    }
    if (key == "transfer characteristics") {
        return &facts.transfer;
    }
    if (key == "color primaries") {
        return &facts.primaries;
    }
    return nullptr;
}

}  // namespace

void ParseMediaReport(const std::string& report, const StreamPrefs& prefs, JobState& job,
                      ReportFacts& facts) {
    // The appended blank lines close a last block that has no blank line after it.
    const std::string text = ToLower(report) + "\r\n\r\nEND";
    ReportBlock block;
    for (const std::string& line : SplitLines(text)) {
        std::string key = "null";
        std::string value = "null";
        if (line.size() > kValueColumn) {
            key = TrimSpaces(std::string_view(line).substr(0, kKeyColumns));
            value = TrimSpaces(std::string_view(line).substr(kValueColumn));
        }
        const std::string& section = block.section;

        if (key == "kind of stream") {
            // Menus and other kinds leave the section being read as it is.
            if (value == "general" || value == "video" || value == "audio" || value == "text") {
                // The video facts are those of the first video section. The report names
                // a section's kind twice, raw and formatted: only a change of kind ends it.
                facts.videoseen = facts.videoseen || (block.section == "video" && value != "video");
                StartSection(block, value);
            }
        } else if (key == "duration" && section == "general" && job.movielength == 0) {
            if (IsNumber(value)) {
                job.movielength = ToInt32(std::floor(WholePartOf(value) / 1000));
            }
        } else if (key == "duration" && (section == "video" || section == "audio")) {
            // Formatted forms ("1h 30mn", "01:30:00.000") are skipped; the raw milliseconds
            // of the same section count.
            if (value.find_first_of(": ") == std::string::npos && IsNumber(value)) {
                const int32_t duration = ToInt32(WholePartOf(value));
                if (duration > 0 && (facts.mindur == 0 || duration < facts.mindur)) {
                    facts.mindur = duration;
                }
            }
        } else if (std::string* field = OpenField(block, key)) {
            *field = value;
        } else if (key == "writing library" && section == "video" && facts.writinglibrary.empty()) {
            // Only x264 names its core version, which the decoder-buffer check needs.
            if (value.starts_with("x264")) {
                facts.writinglibrary = value;
            }
        } else if (key == "encoding settings" && section == "video" &&
                   facts.encodingsettings.empty()) {
            facts.encodingsettings = value;
        } else if (key == "format settings, reframes" && section == "video" && job.refframes == 0) {
            if (IsNumber(value)) {
                job.refframes = ToInt16(WholePartOf(value));
            }
        } else if (std::string* fact = VideoFact(facts, key);
                   fact && section == "video" && fact->empty() && !facts.videoseen) {
            *fact = value;
        } else if (key == "original frame rate" && section == "video" && job.oframerate.empty()) {
            job.oframerate = value;
        } else if (key == "overall bit rate" && section == "general" && job.mibitrate == 0) {
            if (IsNumber(value)) {
                job.mibitrate = ToInt32(std::floor(WholePartOf(value) / 1000));
            }
        } else if (key == "null") {
            // Blank lines and section titles both end the block, so a block may be offered
            // twice; the stream choice ignores the repeat.
            EndBlock(block, prefs, job, facts);
        }
    }
}

std::string AnalyserFailure(int code, bool died, const std::string& complaint) {
    if (died) {
        return "the media analyser ended by signal " + std::to_string(code - 128);
    }
    for (const std::string& line : SplitLines(complaint)) {
        if (const std::string text = TrimSpaces(line); !text.empty()) {
            return text;
        }
    }
    if (code == 0) {
        return "the media analyser printed no report";
    }
    return "the media analyser failed with exit code " + std::to_string(code);
}

}  // namespace korvane
