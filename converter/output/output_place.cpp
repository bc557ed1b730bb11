#include "converter/output/output_place.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "converter/job/work_folder.h"

namespace korvane {

bool PlaceOutput(const std::string& staging, const std::string& destfilename) {
    if (staging.empty()) {
        return false;
    }
    const size_t slash = destfilename.rfind('/');
    const std::string destination =
        slash == std::string::npos ? "." : (slash == 0 ? "" : destfilename.substr(0, slash));
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(staging.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!name.empty() && name[0] != '.' && name != kWorkFolderLock) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    } else {
        return false;
    }
    bool placed = true;
    for (const std::string& name : names) {
        const std::string from = staging + "/" + name;
        const std::string to = destination + "/" + name;
        struct stat made {};
        if (::lstat(from.c_str(), &made) != 0) {
            placed = false;
            continue;
        }
        const std::string aside = staging + "/.replaced";
        bool setaside = false;
        if (S_ISDIR(made.st_mode)) {
            struct stat there {};
            if (::lstat(to.c_str(), &there) == 0) {
                // The job checked at its start that this is its earlier tree of this film (a
                // real folder, no link): it goes aside whole and leaves with the private folder.
                if (!S_ISDIR(there.st_mode) || std::rename(to.c_str(), aside.c_str()) != 0) {
                    placed = false;
                    continue;
                }
                setaside = true;
            }
        }
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            if (setaside) {
                std::rename(aside.c_str(), to.c_str());  // the earlier tree back in its place
            }
            placed = false;
        }
    }
    return placed;
}

}  // namespace korvane
