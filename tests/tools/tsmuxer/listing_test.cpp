// The track listing for each kind of source, as the converter parses it.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "media.h"

namespace tsmuxer_test {
namespace {

using korvane::test::ToolPath;

// One "Track ID:" block of the listing. A field whose line is absent keeps its empty or false
// value.
struct ListedTrack {
    std::string id;
    std::string streamId;  // "" for "Can't detect stream type"
    std::string info;
    bool hasDelay = false;
    std::string lang;
};

// A "Track ID:" line opens a record and the lines after it fill the newest one, so anything
// printed before the first track is ignored.
std::vector<ListedTrack> ParseListing(const std::string& text) {
    std::vector<ListedTrack> tracks;
    std::istringstream lines(text);
    std::string line;
    // Captures line by reference, so it reads the line the loop is on. The argument has to be the
    // length of the key: for "Track ID:    256" the search starts at 9, skips the blanks and
    // returns "256". If only blanks follow the key, substr throws.
    auto value = [&](size_t keyLength) {
        return line.substr(line.find_first_not_of(' ', keyLength));
    };
    while (std::getline(lines, line)) {
        if (line.rfind("Track ID:", 0) == 0) {
            tracks.push_back({value(9), "", "", false, ""});
        } else if (tracks.empty()) {
            continue;
        } else if (line.rfind("Stream ID:", 0) == 0) {
            tracks.back().streamId = value(10);
        } else if (line.rfind("Stream info:", 0) == 0) {
            tracks.back().info = value(12);
        } else if (line.rfind("Stream delay:", 0) == 0) {
            // Only the presence of the line is kept; its value is checked by the test of the late
            // audio track.
            tracks.back().hasDelay = true;
        } else if (line.rfind("Stream lang:", 0) == 0) {
            tracks.back().lang = value(12);
        } else if (line == "Can't detect stream type") {
            tracks.back().streamId = "";
        }
    }
    return tracks;
}

struct ListingCase {
    const char* medium;
    std::vector<std::pair<std::string, std::string>> tracks;  // Track ID, Stream ID
    // Compared only for tracks whose Stream ID begins with "V_", so the audio-only sources leave
    // it empty.
    const char* frameRate;
    bool delays;  // transport streams report "Stream delay"
};

void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.medium;
}

class ListingTest : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, ListsEveryTrackWithItsIdAndType) {
    const ListingCase& c = GetParam();
    const auto result = korvane::test::Run({ToolPath("tsmuxer"), Media(c.medium)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto tracks = ParseListing(result.out);
    // Stops the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(tracks.size(), c.tracks.size()) << result.out;
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].id, c.tracks[i].first) << result.out;
        EXPECT_EQ(tracks[i].streamId, c.tracks[i].second) << result.out;
        // A track of undetected type is expected to have no delay line, even in a transport
        // stream.
        EXPECT_EQ(tracks[i].hasDelay, c.delays && !tracks[i].streamId.empty()) << result.out;
        if (tracks[i].streamId.rfind("V_", 0) == 0) {
            // The converter takes everything after "Frame rate:" and one more character.
            const std::string key = "Frame rate: ";
            const size_t at = tracks[i].info.find(key);
            ASSERT_NE(at, std::string::npos) << tracks[i].info;
            // The comparison runs to the end of the info text, so "23.976" followed by anything
            // else fails. This keeps the frame rate last on its line.
            EXPECT_EQ(tracks[i].info.substr(at + key.size()), c.frameRate);
            EXPECT_NE(tracks[i].info.find("Resolution: 320:240p"), std::string::npos);
        }
    }
}

// The empty Stream ID in extra.mkv is its Vorbis track, which the listing reports as undetected
// while still giving it a number.
INSTANTIATE_TEST_SUITE_P(
    Sources, ListingTest,
    testing::Values(
        ListingCase{"h264_ac3.mkv", {{"1", "V_MPEG4/ISO/AVC"}, {"2", "A_AC3"}}, "23.976", false},
        ListingCase{"h264_dts.mkv", {{"1", "V_MPEG4/ISO/AVC"}, {"2", "A_DTS"}}, "23.976", false},
        ListingCase{"extra.mkv",
                    {{"1", "V_MPEG4/ISO/AVC"}, {"2", ""}, {"3", "S_TEXT/UTF8"}},
                    "23.976",
                    false},
        ListingCase{"h264_ac3.ts", {{"256", "V_MPEG4/ISO/AVC"}, {"257", "A_AC3"}}, "23.976", true},
        ListingCase{
            "h264_ac3.m2ts", {{"4113", "V_MPEG4/ISO/AVC"}, {"4352", "A_AC3"}}, "23.976", true},
        ListingCase{"mpeg2_ac3.mpg", {{"224", "V_MPEG-2"}, {"128", "A_AC3"}}, "25", false},
        ListingCase{"video.h264", {{"1", "V_MPEG4/ISO/AVC"}}, "23.976", false},
        ListingCase{"audio.ac3", {{"1", "A_AC3"}}, "", false},
        ListingCase{"audio.dts", {{"1", "A_DTS"}}, "", false}),
    [](const auto& info) {
        // Test names cannot contain a dot, so "h264_ac3.mkv" becomes "h264_ac3_mkv". Media that
        // differ only in such characters would clash.
        std::string name = info.param.medium;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

// The parameterised tests are registered as Sources/ListingTest, so this plain suite of the same
// name does not conflict with their fixture.
TEST(ListingTest, TransportStreamDelayIsTheTrackStartAgainstTheVideo) {
    // Audio that starts 250 ms after the video in the recording.
    korvane::test::TempDir dir;
    const std::string ts = dir.file("late.ts");
    // The offset applies only to the input that follows it, so the audio moves and the video
    // stays.
    ASSERT_TRUE(korvane::test::Ffmpeg({"-i", Media("h264_ac3.mkv"), "-itsoffset", "0.25", "-i",
                                       Media("audio.ac3"), "-map", "0:v", "-map", "1:a", "-c",
                                       "copy", "-f", "mpegts", ts}));
    const auto result = korvane::test::Run({ToolPath("tsmuxer"), ts});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const long expected = std::lround(
        (ProbeNumber(ts, "a:0", "start_time") - ProbeNumber(ts, "v:0", "start_time")) * 1000);
    // Shows that the recording really has the gap. ProbeNumber gives -1 for a missing value, so
    // two missing start times would yield 0 and fail here.
    EXPECT_GE(expected, 240);
    // The line end is part of the search, so an expected 250 does not match 2500.
    EXPECT_NE(result.out.find("Stream delay: " + std::to_string(expected) + "\n"),
              std::string::npos)
        << result.out;
    // The video is the reference, so its own delay is 0.
    EXPECT_NE(result.out.find("Stream delay: 0\n"), std::string::npos) << result.out;
}

TEST(ListingTest, UnreadableSourceFailsWithAMessage) {
    korvane::test::TempDir dir;
    // The content is not Matroska despite the extension, so the tool has to refuse it, name it on
    // stderr and list no track.
    korvane::test::WriteFile(dir.file("junk.mkv"), std::string(4096, '\x5a'));
    const auto result = korvane::test::Run({ToolPath("tsmuxer"), dir.file("junk.mkv")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("junk.mkv"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Track ID"), std::string::npos);
}

}  // namespace
}  // namespace tsmuxer_test
