#pragma once

// What the unrar tests share: running the tool, writing fixtures to disk, and reading a listing
// the way the converter reads it.

#include <string>
#include <vector>

#include "fixture_member.h"
#include "test_support.h"

namespace korvane::test {

enum class RarFormat { kRar4, kRar5 };
const char* FormatName(RarFormat format);
Volumes StoredRar(RarFormat format, const std::vector<FixtureMember>& members,
                  size_t volumeData = 0);

// Writes the volumes under the given paths (as many paths as volumes); returns the first path.
std::string WriteVolumes(const Volumes& volumes, const std::vector<std::string>& paths);

// The paths of a volume set named in the newer style, FOLDER/STEM.part1.rar, STEM.part2.rar ...
std::vector<std::string> PartPaths(const TempDir& folder, const std::string& stem, size_t count);

// `size` bytes that differ from position to position, so that a shifted or swapped piece shows.
std::string PatternData(size_t size, unsigned seed);

RunResult RunUnrar(const std::vector<std::string>& args);

// The names of the entries in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// A listing as the converter reads it: the first non-empty line that holds ".mkv" (case
// ignored) gives the name, up to and including ".mkv", and the size, the first word after the
// name and the one character that follows it. Empty name when no line holds ".mkv".
struct ConverterReading {
    std::string name;
    long long size = 0;
};
ConverterReading ReadAsConverter(const std::string& listing);

}  // namespace korvane::test
