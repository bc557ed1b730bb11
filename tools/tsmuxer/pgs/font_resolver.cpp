/*
 * Turns a font name into a family to draw with, asking fontconfig what is there. A name with a
 * slash goes through the file branch; otherwise the name itself is looked up, then its substitute
 * from the table. Failure throws MuxError rather than falling back to some other font.
 */
#include "font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "mux_error.h"

namespace tsmuxer {

namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

bool FamilyInstalled(const std::string& family) {
    if (!FcInit()) {
        throw MuxError("fontconfig cannot be initialised");
    }
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    // FcFontList returns just the fonts that match the pattern, so an empty set means the family
    // is absent; FcFontMatch would offer a nearest font instead.
    std::unique_ptr<FcFontSet, FontSetFree> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

}  // namespace

std::string StandInFace(const std::string& face) {
    struct StandIn {
        const char* face;
        const char* standIn;
    };
    static const StandIn kStandIns[] = {{"Arial", "Liberation Sans"},
                                        {"SimHei", "WenQuanYi Zen Hei"},
                                        {"DFKai-SB", "AR PL UKai TW"}};
    for (const auto& entry : kStandIns) {
        // Case is ignored, so "arial" finds its entry too.
        if (strcasecmp(face.c_str(), entry.face) == 0) {
            return entry.standIn;
        }
    }
    return {};
}

ResolvedFont ResolveFont(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        // Opened first so that a missing or unreadable file is reported with the system's reason.
        std::ifstream probe(name, std::ios::binary);
        if (!probe) {
            throw MuxError("cannot read font file \"" + name + "\": " + std::strerror(errno));
        }
        int count = 0;
        // Index 0 asks for the first face, so a collection gives that face's family.
        std::unique_ptr<FcPattern, PatternFree> pattern(
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(name.c_str()), 0, nullptr, &count));
        FcChar8* family = nullptr;
        if (!pattern || FcPatternGetString(pattern.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
            throw MuxError("\"" + name + "\" is not a font file that can be read");
        }
        // The family string belongs to the pattern and is copied here before the pattern is freed.
        return {reinterpret_cast<const char*>(family), name};
    }
    if (FamilyInstalled(name)) {
        return {name, {}};
    }
    const std::string standIn = StandInFace(name);
    if (!standIn.empty() && FamilyInstalled(standIn)) {
        return {standIn, {}};
    }
    throw MuxError("font \"" + name + "\" is not installed" +
                   (standIn.empty() ? std::string() : ", nor its stand-in \"" + standIn + "\""));
}

}  // namespace tsmuxer
