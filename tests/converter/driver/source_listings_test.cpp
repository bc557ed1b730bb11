/*
 * Checks the readers of two kinds of tool output: a RAR listing searched for its MKV, and the
 * muxer's track listing of a recording. For a recording, ReadTsListing fills the job,
 * CheckTsCodecs returns a refusal or an empty text, and DecideTs then settles whether to
 * transcode, which TranscodeColumn puts into words. ListedVideo reads the same kind of listing
 * into the facts that the console's copy rules judge.
 */
#include "converter/driver/source_listings.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "converter/driver/transcode_decision.h"

namespace korvane {
namespace {

TEST(FindMkvInRarListing, Table) {
    struct Case {
        std::string name, listing;
        std::optional<RarMember> member;
    };
    // The name runs up to the .mkv extension in either case, so spaces inside it do not end it,
    // and the number after it is the size. The first MKV settles the result: if its size is 0 or
    // missing, nothing is returned even when a later one is complete. Sizes are floating-point,
    // which holds 4700000000 where 32 bits would not.
    const Case cases[] = {
        {"a name with spaces", "My Holiday Film.mkv 4700000000\n",
         RarMember{"My Holiday Film.mkv", 4700000000.0}},
        {"in a subfolder, upper-case extension, after other members",
         "Sample/readme.txt 120\r\nFilms/Sub Dir/Movie.MKV 734003200 2009-01-01\r\n",
         RarMember{"Films/Sub Dir/Movie.MKV", 734003200}},
        {"surrounding spaces, CR line ends, the first MKV wins", "  a.mkv   1000  \rb.mkv 2000\r",
         RarMember{"a.mkv", 1000}},
        {"no MKV inside", "movie.avi 734003200\nmovie.nfo 512\n", std::nullopt},
        {"size 0", "Movie.mkv 0\n", std::nullopt},
        {"no size after the name", "Movie.mkv\n", std::nullopt},
        {"a later MKV does not make up for the first", "Movie.mkv 0\nOther.mkv 10\n", std::nullopt},
        {"empty listing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RarMember> found = FindMkvInRarListing(c.listing);
        // Ends the test on a mismatch; after it, a found member means that the expected one is
        // there to compare with.
        ASSERT_EQ(found.has_value(), c.member.has_value());
        if (found) {
            EXPECT_EQ(found->name, c.member->name);
            EXPECT_EQ(found->size, c.member->size);
        }
    }
}

// The muxer's listing of a recording, as the TS path reads, vets and decides it.
TEST(TsListing, ReadCheckAndDecide) {
    const std::string h264Ac3 =
        "Track ID:    4113\nStream type: H.264\nStream ID:   V_MPEG4/ISO/AVC\n"
        "Stream info: Profile: High@4.0  Resolution: 1920:1080i  Frame rate: 25\n"
        "Stream lang: \nTrack ID:    4352\nStream type: AC3\nStream ID:   A_AC3\n"
        "Stream info: Bitrate: 448Kbps Sample Rate: 48KHz Channels: 6\nStream lang: ger\n"
        "Stream delay: -120\n";
    struct Case {
        std::string name, listing, cmode, srtfile;
        std::string videostream, videotype, framerate, audiostream, audiotype;
        // Negative values must survive, as in -120; a missing delay or one that is not a number,
        // such as "late", gives 0.
        int16_t audiodelay;
        // Left empty where the status refuses the recording, since no decision is made then.
        std::string status, column;
    };
    // The first detected track of each kind is taken, not the best: MP2 on 101 wins over AC3 on
    // 102. A track without a stream ID must not lend its number to the next one, so 17 is passed
    // over and the video is 33. Audio that has to be converted still leaves "No" in the column,
    // which speaks of the video.
    const Case cases[] = {
        {"H.264 with AC3 is copied", h264Ac3, "auto", "", "4113", "mpeg4/iso/avc", "25", "4352",
         "ac3", -120, "", "No"},
        {"MPEG-2 with AC3, CR LF, fps in the rate",
         "Track ID:    481\r\nStream ID:   V_MPEG-2\r\n"
         "Stream info: Resolution: 720:576i  Frame rate: 29.97 fps\r\n"
         "Track ID:    482\r\nStream ID:   A_AC3\r\nStream delay: late\r\n",
         "auto", "", "481", "mpeg-2", "29.97", "482", "ac3", 0, "", "No"},
        {"MP2 audio first, to be converted",
         "Track ID:    100\nStream ID:   V_MPEG-2\nTrack ID:    101\n"
         "Stream ID:   A_MP2\nStream delay: 0\nTrack ID:    102\nStream ID:   A_AC3\n",
         "auto", "", "100", "mpeg-2", "", "101", "mp2", 0, "", "No"},
        {"E-AC3 and AAC are converted too",
         "Track ID:    100\nStream ID:   V_MPEG4/ISO/AVC\nTrack ID:    101\n"
         "Stream ID:   A_EAC3\nTrack ID:    102\nStream ID:   A_AAC\n",
         "auto", "", "100", "mpeg4/iso/avc", "", "101", "eac3", 0, "", "No"},
        {"DTS is named",
         "Track ID:    100\nStream ID:   V_MPEG-2\nTrack ID:    101\nStream ID:   A_DTS\n", "auto",
         "", "100", "mpeg-2", "", "101", "dts", 0, "Unsupported Audio Codec: DTS", ""},
        {"no audio the listing detects",
         "Track ID:    100\nStream ID:   V_MPEG-2\nTrack ID:    101\nCan't detect stream type\n",
         "auto", "", "100", "mpeg-2", "", "", "", 0, "No valid audio track found!", ""},
        {"an undetected track and a second video are passed over",
         "Track ID:    17\nCan't detect stream type\nTrack ID:    33\nStream ID:   V_MPEG-2\n"
         "Track ID:    34\nStream ID:   V_MPEG4/ISO/AVC\nTrack ID:    36\nStream ID:   A_AC3",
         "auto", "", "33", "mpeg-2", "", "36", "ac3", 0, "", "No"},
        {"no video track", "Track ID:    36\nStream ID:   A_AC3\n", "auto", "", "", "", "", "36",
         "ac3", 0, "Unsupported Video Codec: ", ""},
        {"an external subtitle forces transcoding", h264Ac3, "auto", "/rec/Show.srt", "4113",
         "mpeg4/iso/avc", "25", "4352", "ac3", -120, "", "Yes (SUB)"},
        {"the user asked to transcode", h264Ac3, "always", "", "4113", "mpeg4/iso/avc", "25",
         "4352", "ac3", -120, "", "Yes (CFG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobState job;
        // The user's mode and the external subtitle are set here because the listing holds
        // neither; DecideTs needs both besides the tracks.
        job.cmode = c.cmode;
        job.srtfile = c.srtfile;
        ReadTsListing(c.listing, job);
        EXPECT_EQ(job.videostream, c.videostream);
        EXPECT_EQ(job.videotype, c.videotype);
        EXPECT_EQ(job.framerate, c.framerate);
        EXPECT_EQ(job.audiostream, c.audiostream);
        EXPECT_EQ(job.audiotype, c.audiotype);
        EXPECT_EQ(job.audiodelay, c.audiodelay);
        EXPECT_EQ(CheckTsCodecs(job), c.status);
        // Only an accepted recording goes on to the decision.
        if (c.status.empty()) {
            DecideTs(job);
            EXPECT_EQ(TranscodeColumn(job), c.column);
            // No job may keep "auto" after the decision: it becomes "never" for a copy and
            // "always" for either reason to transcode.
            EXPECT_EQ(job.cmode, c.column == "No" ? "never" : "always");
        }
    }
}

// What the audio chain needs of a recording's audio: the PID to decode it by and its channels.
TEST(TsListing, AudioPidAndChannels) {
    struct Case {
        std::string info;
        int16_t channels;
    };
    // Channels after the point are added, so 5.1 gives 6 and 7.1 gives 8, while a plain 8 stays 8.
    // A missing or unreadable count gives 0.
    const Case cases[] = {{"Bitrate: 448Kbps Sample Rate: 48KHz Channels: 5.1", 6},
                          {"Sample Rate: 48KHz Channels: 2", 2},
                          {"Sample Rate: 48KHz Channels: 7.1", 8},
                          {"Sample Rate: 48KHz Channels: 8", 8},
                          {"Sample Rate: 48KHz", 0},
                          {"Channels: many", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        JobState job;
        // The AAC track with one channel comes last to prove that a later audio track does not
        // overwrite the first one's count.
        ReadTsListing(
            "Track ID:    4113\nStream ID:   V_MPEG-2\nTrack ID:    4352\n"
            "Stream ID:   A_EAC3\nStream info: " +
                c.info +
                "\nTrack ID:    4353\nStream ID:   A_AAC\n"
                "Stream info: Channels: 1\n",
            job);
        // For a recording, audioid is the PID itself, the same number as the track ID, and not a
        // count from 0 as with a media report.
        EXPECT_EQ(job.audioid, 4352);
        EXPECT_EQ(job.audchannels, c.channels);
    }
}

// A recording for an AVCHD output: the resolution rule runs before the listing is read and
// sees no picture size, but the TS decision copies the video and the reason only lingers.
TEST(TsListing, ResolutionReasonLingersUnseen) {
    JobState job;
    // The "1" stands for the AVCHD output. No width or height is set in the job yet, and that is
    // what yields the RES reason checked below.
    ApplyResolutionAndFrameRateRules(job, "1");
    ReadTsListing("Track ID:    1\nStream ID:   V_MPEG-2\nTrack ID:    2\nStream ID:   A_AC3\n",
                  job);
    ASSERT_EQ(CheckTsCodecs(job), "");
    DecideTs(job);
    EXPECT_EQ(job.tcreason, "RES");
    // The column follows the mode set by DecideTs, so the old reason does not turn it into a
    // "Yes".
    EXPECT_EQ(TranscodeColumn(job), "No");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A recording's first video as the console's rules see it, from the muxer's listing.
TEST(ListedVideo, CodecProfileSizeAndRate) {
    struct Case {
        std::string name;
        std::string listing;
        std::string codec, profile;
        int32_t width, height;
        double fps;
        std::string reason;
    };
    // The size "1920:1080p" is split at the colon and loses its scan letter, i or p; the profile
    // keeps its level but turns to lower case. The HEVC recording breaks the codec, depth and rate
    // rules, and FPS is expected because 50 is too fast for 1080 lines and that rule overrides the
    // others. In the last case, the facts must come from track 101, as track 100 was not detected.
    const Case cases[] = {
        {"HEVC is named and re-encoded",
         "Track ID:    256\nStream type: HEVC\nStream ID:   V_MPEGH/ISO/HEVC\n"
         "Stream info: Profile: Main 10@12.0  Resolution: 1920:1080p  Frame rate: 50\n"
         "Track ID:    257\nStream type: AC3\nStream ID:   A_AC3\nStream delay: 0\n",
         "mpegh/iso/hevc", "main 10@12.0", 1920, 1080, 50, "FPS"},
        {"H.264 High 10",
         "Track ID:    256\nStream type: H.264\nStream ID:   V_MPEG4/ISO/AVC\n"
         "Stream info: Profile: High 10@4.0  Resolution: 1280:720p  Frame rate: 25\n",
         "mpeg4/iso/avc", "high 10@4.0", 1280, 720, 25, "10BIT"},
        {"an interlaced MPEG-2 recording is copied",
         "Track ID:    100\nCan't detect stream type\nTrack ID:    101\nStream ID:   V_MPEG-2\n"
         "Stream info: Profile: Main  Resolution: 720:576i  Frame rate: 25\n",
         "mpeg-2", "main", 720, 576, 25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoFacts video = ListedVideo(c.listing);
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.profile, c.profile);
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_DOUBLE_EQ(video.fps, c.fps);
        EXPECT_EQ(ConsoleCopyVerdict(video).reason, c.reason);
    }
}

}  // namespace
}  // namespace korvane
