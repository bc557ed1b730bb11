/*
 * Takes names and extensions off paths, and swaps a path that would break a quoted field for the
 * path of a symbolic link. The link's name comes from a hash of the absolute target, so repeated
 * calls for one file and folder arrive at the same link and reuse it.
 */
#include "path_helpers.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "system_helpers.h"

namespace korvane {

namespace {

// For "/a/b/" and '/', end drops from 5 to 4, the separator before it is found at 2, and the piece
// from 3 up to 4 is "b".
std::string LastNonEmptyPiece(const std::string& text, char separator) {
    size_t end = text.size();
    while (end > 0) {
        while (end > 0 && text[end - 1] == separator) {
            --end;
        }
        if (end == 0) {
            break;
        }
        const size_t start = text.rfind(separator, end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, end - from);
    }
    return {};
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string FileNameOf(const std::string& path) {
    return LastNonEmptyPiece(path, '/');
}

std::string ExtensionOf(const std::string& path) {
    return LastNonEmptyPiece(path, '.');
}

bool NeedsShortPath(const std::string& path) {
    return path.find_first_of("\"\r\n") != std::string::npos;
}

std::string ShortPath(const std::string& path, const std::string& linkFolder) {
    if (!NeedsShortPath(path)) {
        return path;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // A relative target would be resolved against the link's folder instead of the current one.
    const fs::path target = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    const std::string folder = linkFolder.empty() ? TempFolderPath() : linkFolder;
    char name[40];
    snprintf(name, sizeof name, ".korvane-link-%016llx",
             static_cast<unsigned long long>(Fnv1a(target.string())));
    std::string link = folder + "/" + name;
    const std::string ext = ExtensionOf(FileNameOf(path));
    // An extension equal to the whole name means that the name has no dot.
    if (!ext.empty() && !NeedsShortPath(ext) && ext.find('/') == std::string::npos &&
        ext != FileNameOf(path)) {
        link += "." + ext;
    }
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) {
        return link;
    }
    // create_symlink fails on an existing name, so a link to another target has to go first. It
    // sets ec anew, so its own outcome alone decides what is returned.
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    return ec ? path : link;
}

}  // namespace korvane
