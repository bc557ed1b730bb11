/*
 * Picks the check that fits a path and returns its report. A folder goes to the tree check, and a
 * file is sorted by its name alone, through TsCheckOptionsFor. A report taken while the file was
 * written replaces a new read only if it still describes the file under the same options.
 */
#include "converter/check/output_check.h"

#include <sys/stat.h>

#include <regex>

#include "converter/check/avchd_check.h"
#include "converter/check/avi_check.h"
#include "converter/check/ts_check.h"

namespace korvane {

CheckReport CheckOutput(const std::string& path, const OutputCheckOptions& options,
                        const FollowedCheck* followed) {
    CheckReport report;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        report.refuse("missing");
        return report;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!IsAvchdTree(path)) {
            report.refuse("a folder without an AVCHD tree (BDMV or AVCHD/BDMV)");
            return report;
        }
        CheckAvchdTree(path, report, followed);
        return report;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    const std::string name = path.substr(path.rfind('/') + 1);
    // Exactly two digits mark an AVI part: "film.01.avi" matches, "film.1.avi" does not.
    static const std::regex kAviPart(R"(.*\.[0-9]{2}\.avi)", std::regex::icase);
    const std::optional<TsCheckOptions> ts = TsCheckOptionsFor(path, options);
    if (!ts) {
        CheckAvi(path, std::regex_match(name, kAviPart), report);
        return report;
    }
    if (followed != nullptr && followed->describes(path, *ts)) {
        return followed->report;
    }
    CheckTransportStream(path, *ts, report);
    return report;
}

std::optional<TsCheckOptions> TsCheckOptionsFor(const std::string& path,
                                                const OutputCheckOptions& options) {
    const std::string name = path.substr(path.rfind('/') + 1);
    static const std::regex kAvi(R"(.*\.avi)", std::regex::icase);
    static const std::regex kTsPart(R"(.*\.part[0-9]+\.[^.]+)");
    if (std::regex_match(name, kAvi)) {
        return std::nullopt;
    }
    TsCheckOptions ts;
    // "film.part2.mpg" is a part; "film.part2" is not, as the pattern needs an extension after the
    // number.
    ts.part = std::regex_match(name, kTsPart);
    // Split parts with LPCM audio carry korvane's mark; a whole file plays without it.
    ts.lpcmmark = ts.part;
    ts.splitsize = ts.part ? options.splitsize : 0;
    return ts;
}

}  // namespace korvane
