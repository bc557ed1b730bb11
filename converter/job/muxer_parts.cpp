/*
 * Names the parts of a split mux, gives the muxer a short output path in a private folder, and
 * finds leftover parts again to remove them. The two naming functions agree when the muxer's path
 * is destfilename plus ".ts" or ".m2ts". RemoveMuxerParts recognises that same form through
 * IsPartOf, so a change to the naming must be made there too.
 */
#include "converter/job/muxer_parts.h"

#include <dirent.h>

#include <cctype>
#include <vector>

#include "common/file_helpers.h"
#include "common/path_helpers.h"

namespace korvane {

std::string MuxerPartName(const std::string& destfilename, int n, bool oldformat) {
    return destfilename + ".split." + std::to_string(n) + (oldformat ? ".m2ts" : ".ts");
}

std::string MuxerPartOf(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/out.d/film" has no extension, and part 2
    // becomes "/out.d/film.split.2".
    const size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + ".split." + std::to_string(n) + path.substr(at);
}

std::string OpenMuxFolder(WorkFolder& folder, const std::string& destfilename,
                          const std::string& brpath) {
    const size_t slash = destfilename.rfind('/');
    const std::string destination =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : destfilename.substr(0, slash));
    RemoveStaleWorkFolders(destination);
    if (!folder.create(destination)) {
        return {};
    }
    const size_t dot = brpath.rfind('.');
    const std::string extension = dot == std::string::npos ? ".ts" : brpath.substr(dot);
    return folder.path() + "/output" + extension;
}

namespace {

// name is stem ".split." digits ".ts" or ".m2ts".
bool IsPartOf(const std::string& name, const std::string& stem) {
    const std::string head = stem + ".split.";
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) {
        return false;
    }
    size_t at = head.size();
    const size_t digits = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) {
        ++at;
    }
    // At least one digit is required: "film.mpg.split.12.ts" goes on to the tail check,
    // "film.mpg.split..ts" is refused here.
    if (at == digits) {
        return false;
    }
    const std::string tail = name.substr(at);
    return tail == ".ts" || tail == ".m2ts";
}

}  // namespace

int RemoveMuxerParts(const std::string& destfilename) {
    const std::string stem = FileNameOf(destfilename);
    // Without a file name there is no stem to match, so nothing is removed.
    if (stem.empty() || destfilename.back() == '/') {
        return 0;
    }
    const size_t slash = destfilename.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : destfilename.substr(0, slash);
    // Every number, not only a run from 1: a longer run's last parts stay after a shorter one.
    std::vector<std::string> parts;
    // For "/film.mpg" folder is empty: the root is opened as "/", while the removal below still
    // builds "/" plus the name correctly. Names are collected first, so the folder does not change
    // while it is being read.
    if (DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (IsPartOf(entry->d_name, stem)) {
                parts.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& part : parts) {
        removed += RemoveFile(folder + "/" + part) ? 1 : 0;
    }
    return removed;
}

}  // namespace korvane
