#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korvane::mkvextract {

// How the tracks of a Matroska file are known to the media report and to mkvextract: the report
// gives each track's number as the file stores it (TrackNumber, from 1, not always dense);
// mkvextract wants its own id, the position of the track among the file's tracks (from 0).
struct TrackIds {
    std::string error;  // why the file gave no list; empty when it did
    std::map<uint64_t, uint64_t> idByNumber;
};

// Reads the list from mkvmerge's identification ("mkvmerge -J") of a file.
TrackIds TrackIdsFromIdentification(std::string_view json);

// Runs the mkvmerge at that path on the source file and reads its identification.
TrackIds ReadTrackIds(const std::string& mkvmerge, const std::string& source);

// A path that mkvmerge and mkvextract take for a file name whatever it starts with: their
// command lines read "-..." as an option and "@..." as an option file.
std::string AsFileArgument(const std::string& path);

}  // namespace korvane::mkvextract
