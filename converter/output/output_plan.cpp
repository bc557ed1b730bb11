#include "converter/output/output_plan.h"

#include <cmath>

#include "common/path_helpers.h"
#include "common/text_helpers.h"

namespace korvane {

bool FileNameFits(const std::string& path) {
    return FileNameOf(path).size() <= kFileNameMax;
}

namespace {

// The widest part number the muxer's names are allowed for: its parts are named
// NAME.split.N.ts, and a film cut into a thousand parts is far beyond any split size offered.
constexpr std::string_view kWidestMuxerPart = ".split.999";

std::string WholeText(double value) {
    return std::to_string(static_cast<long long>(std::floor(value)));
}

// The chapter list of the AVCHD outputs: without its last ";", always starting at zero.
std::string EditedChapters(std::string chapters) {
    if (chapters.empty()) {
        return chapters;
    }
    chapters.pop_back();
    if (chapters.compare(0, 12, "00:00:00.000") != 0) {
        chapters = "00:00:00.000;" + chapters;
    }
    return chapters;
}

std::string ChapterOption(const std::string& chapters) {
    return chapters.empty() ? "--auto-chapters=5 " : "--custom-chapters=" + chapters + " ";
}

}  // namespace

OutputPlan PlanOutput(const PlanInputs& in) {
    OutputPlan plan;
    if (in.nompeg2) {
        plan.neededspace = in.sourcesize / 100 * 106;
    } else if (in.codec == "MPEG-2") {
        plan.neededspace = in.sourcesize * 2;
    } else if (in.codec == "x264 High Bitrate") {
        plan.neededspace = in.sourcesize * 3.5;
    } else {
        plan.neededspace = in.sourcesize * 1.1;
    }

    const double chosen = NumberOf(std::string_view(in.split));
    plan.splitflag = chosen > 0 && chosen * 1024 < plan.neededspace;

    plan.brpath = in.destfilename + (in.oldformat == "0" ? ".ts" : ".m2ts");

    // Away from NTFS the parts stay a little under the limit in round thousands of KiB.
    const double adjusted = in.destfilesystem != "NTFS" && in.split != "0"
                                ? std::floor(chosen / 1024) * 1000
                                : chosen - 2048;
    plan.splitcolumn = WholeText(adjusted);
    if (plan.splitflag) {
        plan.muxoptions = "--split-size=" + plan.splitcolumn + "KiB ";
    }

    const std::string base = OutputBase(in.destfilename, in.muxfileext);
    plan.chapters = in.chapters;
    if (in.outputtype == "1" || in.outputtype == "2") {
        plan.chapters = EditedChapters(in.chapters);
    }
    if (in.outputtype == "1") {
        plan.muxoptions = ChapterOption(plan.chapters) + "--blu-ray ";
        plan.brpath = base;
    } else if (in.outputtype == "2") {
        plan.muxoptions = ChapterOption(plan.chapters) + "--blu-ray --split-size=4095999KiB ";
        plan.brpath = base + "/AVCHD";
    }

    if (in.audiodelay != 0) {
        plan.timeshift = ", timeshift=" + std::to_string(in.audiodelay) + "ms";
    }
    plan.currentoutput = in.destfilename;

    // A source name near the 255-byte limit leaves no room for what the muxer adds to it; the
    // names the user gets must fit themselves, or no work starts.
    if (in.outputtype == "1" || in.outputtype == "2") {
        if (!FileNameFits(base)) {
            plan.toolong = base;
        }
    } else {
        const bool xvid = !in.nompeg2 && in.codec == "XviD";
        std::string final = in.destfilename;
        if (plan.splitflag) {
            // The first part; later ones may need a digit more, which the renaming checks.
            final = xvid ? base + ".00." + in.muxfileext : base + ".part1." + in.muxfileext;
        }
        if (!FileNameFits(final)) {
            plan.toolong = final;
        }
        const std::string widest =
            plan.splitflag ? plan.brpath + std::string(kWidestMuxerPart) : plan.brpath;
        plan.muxprivately = !xvid && !FileNameFits(widest);
    }
    return plan;
}

}  // namespace korvane
