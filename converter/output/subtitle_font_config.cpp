#include "converter/output/subtitle_font_config.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>

#include "common/file_helpers.h"
#include "common/text_helpers.h"

namespace korvane {

namespace {

constexpr char kConfigName[] = "fonts.conf";

std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Font files as the subtitle preparation keeps them; anything else in the folder (this file)
// is no reason to hand the folder over.
bool HoldsAFont(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.rfind("font-", 0) == 0 && EndsWith(name, ".ttf")) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string SubtitleFontConfigText(const std::string& systemconfig) {
    if (systemconfig.empty() || systemconfig[0] != '/' || !IsUtf8(systemconfig)) {
        return {};
    }
    for (const char c : systemconfig) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return {};  // no character XML 1.0 allows
        }
    }
    // The folder is named relative to this file: its own path may be anything the temp folder's
    // name holds, UTF-8 or not.
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig>\n"
           "  <include ignore_missing=\"yes\">" +
           XmlText(systemconfig) +
           "</include>\n"
           "  <dir prefix=\"relative\">.</dir>\n"
           "</fontconfig>\n";
}

std::string WriteSubtitleFontConfig(const std::string& fontfolder) {
    std::error_code ec;
    if (fontfolder.empty() || !std::filesystem::is_directory(fontfolder, ec) ||
        std::filesystem::is_symlink(fontfolder, ec) || !HoldsAFont(fontfolder)) {
        return {};
    }
    FcChar8* system = FcConfigFilename(nullptr);
    const std::string text =
        SubtitleFontConfigText(system ? reinterpret_cast<const char*>(system) : "");
    if (system) {
        FcStrFree(system);
    }
    // Read through an absolute name: fontconfig looks a relative one up in its own folder.
    const std::string path =
        std::filesystem::absolute(fontfolder + "/" + kConfigName, ec).lexically_normal().string();
    if (text.empty() || ec || !WriteWholeFile(path, text)) {
        return {};
    }
    return path;
}

std::vector<std::string> WithFontConfig(const std::vector<std::string>& command,
                                        const std::string& config) {
    if (config.empty() || command.empty() || command[0].find('=') != std::string::npos) {
        return command;
    }
    std::vector<std::string> wrapped{"/usr/bin/env", "FONTCONFIG_FILE=" + config};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

}  // namespace korvane
