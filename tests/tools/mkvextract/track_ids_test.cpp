// Track numbers against mkvextract's ids, from identifications shaped like mkvmerge's. Files
// that ffmpeg or mkvmerge write number their tracks 1, 2, 3...; other muxers leave gaps, which
// only a fixture shows.

#include "track_ids.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using korvane::mkvextract::TrackIdsFromIdentification;

TEST(TrackIds, NumbersWithGapsMapToIdsInFileOrder) {
    const auto ids = TrackIdsFromIdentification(R"({
        "container": {"recognized": true, "supported": true, "type": "Matroska"},
        "errors": [],
        "tracks": [
            {"codec": "AVC", "id": 0, "properties": {"number": 1}, "type": "video"},
            {"codec": "AC-3", "id": 1, "properties": {"number": 3, "language": "ger"}},
            {"codec": "SubRip/SRT", "id": 2, "properties": {"number": 7}, "type": "subtitles"}
        ]})");
    EXPECT_EQ(ids.error, "");
    EXPECT_EQ(ids.idByNumber, (std::map<uint64_t, uint64_t>{{1, 0}, {3, 1}, {7, 2}}));
}

TEST(TrackIds, FilesWithoutMatroskaTracks) {
    const struct {
        const char* json;
        const char* error;  // part of the message
    } cases[] = {
        {R"({"container": {"recognized": false, "supported": false},
             "errors": ["The type of file 'x' could not be recognized."]})",
         "could not be recognized"},
        {R"({"container": {"recognized": true, "supported": true, "type": "AVI"},
             "tracks": [{"id": 0, "properties": {"number": 1}}]})",
         "AVI"},
        {"Error: something else", "no readable identification"},
    };
    for (const auto& c : cases) {
        const auto ids = TrackIdsFromIdentification(c.json);
        EXPECT_NE(ids.error.find(c.error), std::string::npos) << ids.error;
        EXPECT_TRUE(ids.idByNumber.empty());
    }
}

}  // namespace
