/*
 * Makes stored-archive fixtures in either format, puts them on disk as volume files, runs the
 * unrar tool, and reduces a listing to one name and size. A test gets its volumes from StoredRar,
 * one path per volume from PartPaths, and passes both to WriteVolumes, whose result is the archive
 * to open.
 */
#include "unrar_test_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace korvane::test {

const char* FormatName(RarFormat format) {
    return format == RarFormat::kRar4 ? "Rar4" : "Rar5";
}

Volumes StoredRar(RarFormat format, const std::vector<FixtureMember>& members, size_t volumeData) {
    return format == RarFormat::kRar4 ? StoredRar4(members, volumeData)
                                      : StoredRar5(members, volumeData);
}

std::string WriteVolumes(const Volumes& volumes, const std::vector<std::string>& paths) {
    // Stops at the shorter list, so surplus volumes are not written; `paths` must not be empty,
    // since front() is taken regardless.
    for (size_t i = 0; i < volumes.size() && i < paths.size(); ++i) {
        WriteFile(paths[i], volumes[i]);
    }
    return paths.front();
}

std::vector<std::string> PartPaths(const TempDir& folder, const std::string& stem, size_t count) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
        paths.push_back(folder.file(stem + ".part" + std::to_string(i + 1) + ".rar"));
    }
    return paths;
}

std::string PatternData(size_t size, unsigned seed) {
    std::string data(size, '\0');
    // Unsigned wrap-around makes the bytes repeatable for a seed: seed 0 starts at state 1, and
    // the first byte is 1103527590 >> 24 = 65.
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    return data;
}

RunResult RunUnrar(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ToolPath("unrar")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so tests could not compare the names unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

ConverterReading ReadAsConverter(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const size_t mark = lower.find(".mkv");
        if (line.empty() || mark == std::string::npos) {
            continue;
        }
        ConverterReading reading;
        reading.name = line.substr(0, mark + 4);
        // For "Film.mkv 1234 x", mark is 4, the rest starts at index 9 and the size is 1234; a
        // line ending at the name gives size 0.
        const std::string rest = Trim(line.size() > mark + 5 ? line.substr(mark + 5) : "");
        reading.size = std::atoll(rest.substr(0, rest.find(' ')).c_str());
        return reading;
    }
    return {};
}

}  // namespace korvane::test
