#include "updater/entry_paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

EntryPath CheckedEntryPath(const std::string& folder, const std::string& filename) {
    if (filename.find('\0') != std::string::npos) {
        return {{}, "it holds a NUL character"};
    }
    // A leading "/" is the root of this system. A leading backslash is not: lists written for
    // the program folder with backslashes may start with one, and it stays inside the folder.
    if (!filename.empty() && filename[0] == '/') {
        return {{}, "it is an absolute path"};
    }
    std::string path = filename;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string piece = path.substr(pos, end - pos);
        if (piece == "..") {
            return {{}, "it climbs out with \"..\""};
        }
        if (piece == ".") {
            return {{}, "it holds a \".\" part"};
        }
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        pos = end + 1;
    }
    if (pieces.empty()) {
        return {{}, "it names no file"};
    }
    std::string relative;
    std::string onTheWay = folder;
    for (size_t i = 0; i < pieces.size(); ++i) {
        relative += (i ? "/" : "") + pieces[i];
        onTheWay += "/" + pieces[i];
        if (i + 1 < pieces.size() && IsLink(onTheWay)) {
            return {{}, "it leads through the symbolic link " + onTheWay};
        }
    }
    return {relative, {}};
}

bool CanUpdateFolder(const std::string& folder, const std::vector<std::string>& relatives) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    for (const std::string& relative : relatives) {
        std::string path = folder + "/" + relative;
        // The folder that will hold the file, or the nearest one that exists.
        do {
            path.erase(path.rfind('/'));
        } while (path.size() > folder.size() && !Exists(path));
        if (::access(path.c_str(), W_OK | X_OK) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace korvane
