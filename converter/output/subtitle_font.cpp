/*
 * Answers whether a font family is installed and picks the face name for a subtitle language.
 * SubtitleFontFace asks FontFamilyExists, which looks up the family itself and then its
 * replacement from StandIn, both through HasExactFamily. The answer stays the Windows name even
 * when just the replacement is installed, so a caller must map it to the real family itself.
 */
#include "converter/output/subtitle_font.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

namespace korvane {

namespace {

// Faces the Windows originals are served by on Linux when the originals are missing.
const char* StandIn(const std::string& family) {
    if (family == "Arial") {
        return "Liberation Sans";
    }
    if (family == "SimHei") {
        return "WenQuanYi Zen Hei";
    }
    if (family == "DFKai-SB") {
        return "AR PL UKai TW";
    }
    return nullptr;
}

bool HasExactFamily(const char* family) {
    if (!FcInit()) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = false;
    // One font can carry several family names, for instance in different languages, so n walks
    // through them until fontconfig reports no further one. A null font set counts as nothing
    // found.
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
             ++n) {
            if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) {
                found = true;
                break;
            }
        }
    }
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool FontFamilyExists(const std::string& family) {
    const char* standIn = StandIn(family);
    return HasExactFamily(family.c_str()) || (standIn && HasExactFamily(standIn));
}

std::string SubtitleFontFace(const std::string& language) {
    if (language == "CHI") {
        if (FontFamilyExists("SimHei")) {
            return "SimHei";
        }
        if (FontFamilyExists("DFKai-SB")) {
            return "DFKai-SB";
        }
    }
    return "Arial";
}

}  // namespace korvane
