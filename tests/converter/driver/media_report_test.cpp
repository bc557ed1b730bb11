/*
 * Checks how mediainfo's text report is turned into the job's streams, rates and lengths, and what
 * later steps decide from them. Small builders write reports in the tool's column layout, and
 * ParseMediaReport fills a fresh JobState and ReportFacts from each. One test carries both through
 * CheckStreams, DecideTranscode and ApplyResolutionAndFrameRateRules, in that order, since each
 * step works on the job the one before it left. The last test hands the parsed facts to the
 * console's copy rules instead.
 */
#include "converter/driver/media_report.h"

#include <string>

#include <gtest/gtest.h>

#include "converter/driver/transcode_decision.h"

namespace korvane {
namespace {

// mediainfo's report in its legacy layout, from "Key : value" lines: each key is padded to 32
// columns before " : ", lines end in CR LF. Other lines (titles, blank lines) stay as they are.
std::string Legacy(const std::string& lines) {
    std::string report;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        // Text after the last line feed is kept without CR LF, so a case can end its report in the
        // middle of a block.
        const bool last = end == std::string::npos;
        std::string line = lines.substr(start, last ? std::string::npos : end - start);
        // The split is at the first colon that has a space before it. Colons inside a key or
        // value, as in "00:45:10.000 : en:Chapter 2" or "deblock=1:-1:-1", therefore stay where
        // they are.
        if (const size_t colon = line.find(" :"); colon != std::string::npos) {
            std::string key = line.substr(0, colon);
            std::string value = line.substr(colon + 2);
            key.resize(32, ' ');
            // One space after the colon is dropped because " : " brings its own. A key without a
            // value, such as "Title :", becomes 32 + 3 = 35 characters, the length one of the
            // block-end cases relies on.
            line = key + " : " + (value.starts_with(" ") ? value.substr(1) : value);
        }
        report += line + (last ? "" : "\r\n");
        start = last ? lines.size() : end + 1;
    }
    return report;
}

// An MKV with H.264 (x264, 4 reference frames), German AC3, English DTS, English and German
// subtitles and chapters, abridged from a real report: raw values come before formatted ones.
const std::string kFullReport = Legacy(R"(General
Count : 279
Count of stream of this kind : 1
Kind of stream : General
Kind of stream : General
Stream identifier : 0
Complete name : /media/films/Movie.mkv
Format : Matroska
File size : 1234567890
Duration : 5412345
Duration : 1h 30mn
Duration : 01:30:12.345
Overall bit rate : 1824567
Overall bit rate : 1 825 Kbps
Frame rate : 25.000
Writing application : mkvmerge v4.0.0

Video
Count : 381
Kind of stream : Video
Kind of stream : Video
Stream identifier : 0
ID : 1
ID : 1
Format : AVC
Format profile : High@L4.1
Format settings, ReFrames : 4
Format settings, ReFrames : 4 frames
Codec ID : V_MPEG4/ISO/AVC
Codec ID/Info : Advanced Video Coding
Duration : 5412300
Duration : 1h 30mn
Bit rate : 1312000
Bit rate : 1 312 Kbps
Width : 1920
Width : 1 920 pixels
Height : 1080
Height : 1 080 pixels
Frame rate : 23.976
Frame rate : 23.976 fps
Original frame rate : 24.000
Language : eng
Writing library : x264 - core 79 r1342 b1aee3c
Writing library : x264 core 79 r1342 b1aee3c
Encoding settings : cabac=1 / ref=4 / deblock=1:-1:-1 / me=umh / bframes=3 / b_pyramid=0 / rc=abr / bitrate=6000 / ratetol=1.0

Audio #1
Kind of stream : Audio
Kind of stream : Audio
Stream identifier : 0
ID : 2
Format : AC-3
Codec ID : A_AC3
Duration : 5412200
Duration : 1h 30mn
Bit rate : 448000
Bit rate : 448 Kbps
Channel(s) : 6
Channel(s) : 6 channels
Sampling rate : 48000
Sampling rate : 48.0 KHz
Language : ger
Language : German

Audio #2
Kind of stream : Audio
Stream identifier : 1
ID : 3
Codec ID : A_DTS
Duration : 5410000
Bit rate : 1536000
Channel(s) : 6
Sampling rate : 48000
Language : eng

Text #1
Kind of stream : Text
Stream identifier : 0
ID : 4
Codec ID : S_TEXT/UTF8
Language : eng

Text #2
Kind of stream : Text
Stream identifier : 1
ID : 5
Codec ID : S_TEXT/ASS
Language : ger

Menu
Kind of stream : Menu
00:00:00.000 : en:Chapter 1
00:45:10.000 : en:Chapter 2
)");

TEST(ParseMediaReport, FullMkvReport) {
    JobState job;
    ReportFacts facts;
    // The first preference is the subtitle language, the second the audio language; the report
    // offers both languages for both kinds, so a mix-up would pick other tracks.
    ParseMediaReport(kFullReport, {"ger", "eng"}, job, facts);

    EXPECT_EQ(job.movielength, 5412);
    // Raw values are cut, not rounded: 1824567 bit/s gives 1824, where the formatted line says 1
    // 825. Likewise 5412345 ms gives 5412 s above.
    EXPECT_EQ(job.mibitrate, 1824);
    EXPECT_EQ(job.videostream, "1");
    EXPECT_EQ(job.videotype, "mpeg4/iso/avc");
    // The General section's 25.000 must not end up here; the rate is the video section's own.
    EXPECT_EQ(job.framerate, "23.976");
    EXPECT_EQ(job.oframerate, "24.000");
    EXPECT_EQ(job.vbitrate, 1312);
    EXPECT_EQ(job.vwidth, 1920);
    EXPECT_EQ(job.vheight, 1080);
    EXPECT_EQ(job.refframes, 4);
    EXPECT_EQ(facts.writinglibrary, "x264 - core 79 r1342 b1aee3c");
    EXPECT_EQ(facts.encodingsettings,
              "cabac=1 / ref=4 / deblock=1:-1:-1 / me=umh / bframes=3 / b_pyramid=0 / rc=abr / "
              "bitrate=6000 / ratetol=1.0");
    // The shortest raw duration of the video and audio tracks, in milliseconds, here that of the
    // DTS track. The General section's duration does not count, as the cases further down show
    // with a mindur of 0.
    EXPECT_EQ(facts.mindur, 5410000);
    // The English DTS track replaces the German AC3 one: English is the wanted language.
    EXPECT_EQ(job.audiostream, "3");
    EXPECT_EQ(job.audiotype, "dts");
    // A track has two numbers: audiostream holds its "ID", 3, and audioid its "Stream identifier",
    // which counts from 0 within the kind. The subtitle's 5 and 1 below follow the same pattern.
    EXPECT_EQ(job.audioid, 1);
    EXPECT_EQ(job.audchannels, 6);
    EXPECT_EQ(job.abitrate, 1536);
    EXPECT_EQ(facts.audiolang, "eng");
    EXPECT_EQ(job.substream, "5");
    EXPECT_EQ(job.subtype, "text/ass");
    EXPECT_EQ(job.subid, 1);
}

// The whole decision on the parsed report: the wanted German subtitles force burning into a
// single file; an AVCHD tree carries them as a stream and the compliant video is copied.
TEST(ParseMediaReport, FullMkvReportDecision) {
    struct Case {
        std::string outputtype, cmode, column;
    };
    const Case cases[] = {
        {"0", "always", "Yes (SUB)"},
        {"1", "auto", "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputtype);
        JobState job;
        ReportFacts facts;
        ParseMediaReport(kFullReport, {"ger", "eng"}, job, facts);
        // An empty text means success. ASSERT ends the test otherwise, as the decision below needs
        // the checked streams.
        ASSERT_EQ(CheckStreams(job, {"ger", "0", c.outputtype}, facts), "");
        std::string fpsopts;
        ASSERT_EQ(DecideTranscode(job, facts, fpsopts), "");
        ApplyResolutionAndFrameRateRules(job, c.outputtype);
        EXPECT_EQ(job.cmode, c.cmode);
        EXPECT_EQ(TranscodeColumn(job), c.column);
        EXPECT_EQ(job.substream, "5");
        // Taken from bitrate=6000 in the encoding settings, not from the measured 1312.
        EXPECT_EQ(job.xvbitrate, 6000);
        // The end position is the shortest track duration: 5410000 ms is 5410 s, or 1 h 30 min 10
        // s.
        EXPECT_EQ(job.mendpos, " -endpos 01:30:10.000");
        EXPECT_EQ(fpsopts, "");
    }
}

// The formatted duration comes first here, so the parser has to pass over "1mn 30s" and take
// 90000. The overall 2000000 bit/s is what the cases share out among tracks without a bit rate.
const std::string kGeneral = Legacy(R"(General
Kind of stream : General
Duration : 1mn 30s
Duration : 90000
Overall bit rate : 2000000

)");

// The extra lines replace the default bit rate, so passing an empty text or just durations yields
// a video without one.
std::string Video(const std::string& id, const std::string& extra = "Bit rate : 1500000\n") {
    return Legacy("Video\nKind of stream : Video\nID : " + id +
                  "\nCodec ID : V_MPEG4/ISO/AVC\nWidth : 1280\nHeight : 720\n" + extra + "\n");
}

// An audio block that is complete but for its bit rate; the lines after it decide.
std::string Audio(const std::string& rest) {
    return Legacy(
        "Audio\nKind of stream : Audio\nID : 2\nCodec ID : A_AC3\nChannel(s) : 2\n"
        "Sampling rate : 48000\n" +
        rest);
}

TEST(ParseMediaReport, BlockEndsAndDefaults) {
    struct Case {
        std::string name, report;
        std::string videostream;
        int32_t vbitrate;
        std::string audiostream;
        int32_t abitrate, mindur, movielength;
    };
    // Where a rate is missing, the file's 2000 fills in: a video at 1500 leaves 2000 - 1500 = 500
    // for the audio, and a video that takes all 2000 leaves 0. Without a General section nothing
    // can be shared out, so missing rates stay 0. Of the durations 90040, 89980, 0 and 90000, the
    // zero is skipped and 89980 wins.
    const Case cases[] = {
        {"last block without a line break after it",
         kGeneral + Video("1") + Audio("Bit rate : 448000"), "1", 1500, "2", 448, 0, 90},
        {"a 35-character line (a key without value) ends the block before its bit rate",
         kGeneral + Video("1") + Audio("Title :\nBit rate : 448000\n"), "1", 1500, "2", 500, 0, 90},
        {"bit rates missing: the video gets the file's, the audio the rest",
         kGeneral + Video("1", "") + Audio("\n"), "1", 2000, "2", 0, 0, 90},
        {"no bit rates at all", Video("1", "") + Audio(""), "1", 0, "2", 0, 0, 0},
        {"formatted and zero durations skipped, the shortest raw one kept",
         kGeneral + Video("1", "Duration : 1mn 30s\nDuration : 00:01:30.000\nDuration : 90040\n") +
             Audio("Duration : 89980\nDuration : 0\nDuration : 90000\n"),
         "1", 2000, "2", 0, 89980, 90},
        {"a video block without height is not offered, the next one is",
         Legacy("Video\nKind of stream : Video\nID : 1\nCodec ID : V_MPEG4/ISO/AVC\n"
                "Width : 1280\n\n") +
             Video("7"),
         "7", 1500, "", 0, 0, 0},
        {"a second video is never taken", Video("1") + Video("9", "Bit rate : 999000\n"), "1", 1500,
         "", 0, 0, 0},
        {"a menu kind of stream neither starts a section nor clears the block",
         Audio("Kind of stream : Menu\nBit rate : 96000\n"), "", 0, "2", 96, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobState job;
        ReportFacts facts;
        ParseMediaReport(c.report, {"none", "eng"}, job, facts);
        EXPECT_EQ(job.videostream, c.videostream);
        EXPECT_EQ(job.vbitrate, c.vbitrate);
        EXPECT_EQ(job.audiostream, c.audiostream);
        EXPECT_EQ(job.abitrate, c.abitrate);
        EXPECT_EQ(facts.mindur, c.mindur);
        EXPECT_EQ(job.movielength, c.movielength);
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The console's video facts come from the first video only, also though the report names a
// section's kind twice (raw and formatted); a second video's facts do not replace them.
TEST(ParseMediaReport, FirstVideoFactsForTheConsoleRules) {
    const std::string report = Legacy(R"(General
Kind of stream : General
Kind of stream : General

Video
Kind of stream : Video
Kind of stream : Video
ID : 1
Codec ID : V_MPEG4/ISO/AVC
Width : 1920
Height : 1080
Frame rate : 23.976
Bit rate : 5000000
Format profile : High 10@L4.1
Chroma subsampling : 4:2:0
Bit depth : 10
Bit depth : 10 bits
Transfer characteristics : PQ
Color primaries : BT.2020

Video
Kind of stream : Video
Kind of stream : Video
ID : 2
Codec ID : V_MPEG4/ISO/AVC
Format profile : Main@L3
Bit depth : 8
Transfer characteristics : BT.709
)");
    JobState job;
    ReportFacts facts;
    ParseMediaReport(report, StreamPrefs{"none", "eng"}, job, facts);
    EXPECT_EQ(facts.profile, "high 10@l4.1");
    // The raw 10 is expected, neither the "10 bits" that follows it nor the 8 of the second video.
    EXPECT_EQ(facts.bitdepth, "10");
    EXPECT_EQ(facts.chroma, "4:2:0");
    EXPECT_EQ(facts.transfer, "pq");
    EXPECT_EQ(facts.primaries, "bt.2020");
    // Joins what the parser stored in two places, the size from the job and the colour facts from
    // the report, and turns the depth into a number.
    const VideoFacts video = ReportedVideo(job, facts, false);
    EXPECT_EQ(video.bitdepth, 10);
    EXPECT_EQ(video.width, 1920);
    // High 10 breaks the depth rule too, but HDR overrides it. Had the second video's BT.709
    // replaced PQ, the test could not tell by this reason alone, as BT.2020 primaries also give
    // HDR; hence the check of transfer above.
    EXPECT_EQ(ConsoleCopyVerdict(video).reason, "HDR");
}

}  // namespace
}  // namespace korvane
