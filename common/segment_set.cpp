#include "common/segment_set.h"

#include <dirent.h>

#include <cctype>
#include <map>

#include "common/file_helpers.h"

namespace korvane {

namespace {

bool AllDigits(const std::string& text) {
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return !text.empty();
}

std::string Numbered(const SegmentName& name, long number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return name.stem + "." + digits + name.extension;
}

}  // namespace

std::optional<SegmentName> ParseSegmentName(const std::string& path) {
    if (path.size() < 3) {
        return std::nullopt;
    }
    const std::string extension = path.substr(path.size() - 3);
    if (extension[0] != '.' || std::tolower(static_cast<unsigned char>(extension[1])) != 't' ||
        std::tolower(static_cast<unsigned char>(extension[2])) != 's') {
        return std::nullopt;
    }
    const std::string rest = path.substr(0, path.size() - 3);
    const size_t dot = rest.rfind('.');
    const size_t slash = rest.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    const std::string digits = rest.substr(dot + 1);
    // Nine digits at most keep the number inside a long everywhere.
    if (!AllDigits(digits) || digits.size() < 4 || digits.size() > 9 ||
        (digits.size() > 4 && digits[0] == '0')) {
        return std::nullopt;
    }
    return SegmentName{rest.substr(0, dot), std::stol(digits), extension};
}

SegmentSet FindSegmentSet(const std::string& path) {
    SegmentSet set;
    set.segments = {path};
    const std::optional<SegmentName> given = ParseSegmentName(path);
    if (!given || BigFileSize(path) <= 0) {
        return set;
    }
    const size_t slash = given->stem.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : given->stem.substr(0, slash + 1);
    const std::string prefix = folder == "." ? "" : folder;

    // Every non-empty segment of this stem, by number; where two spellings of the extension
    // carry one number, the given path's own spelling wins.
    std::map<long, std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return set;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = prefix + entry->d_name;
        const std::optional<SegmentName> name = ParseSegmentName(candidate);
        if (!name || name->stem != given->stem || BigFileSize(candidate) <= 0) {
            continue;
        }
        const auto [it, added] = found.emplace(name->number, candidate);
        if (!added && name->extension == given->extension) {
            it->second = candidate;
        }
    }
    ::closedir(dir);
    if (found.empty()) {
        return set;  // the file went while the folder was read
    }

    // From the lowest on, the joiner's own walk: each next number, in the spelling of the one
    // before where both exist.
    set.segments = {found.begin()->second};
    for (std::string next = NextSegmentFile(set.segments.back()); !next.empty();
         next = NextSegmentFile(next)) {
        set.segments.push_back(next);
    }
    const std::optional<SegmentName> last = ParseSegmentName(set.segments.back());
    if (!last) {
        return set;
    }
    for (auto it = found.upper_bound(last->number); it != found.end(); ++it) {
        set.beyondGap.push_back(it->second);
    }
    if (!set.beyondGap.empty()) {
        set.firstMissing = Numbered(*last, last->number + 1);
    }
    return set;
}

}  // namespace korvane
