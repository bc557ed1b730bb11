/*
 * Checks, table by table, how a job moves from its chosen streams to the text of its Transcode
 * column. The job is one object changed in place: CheckStreams may refuse it with a status text or
 * force a mode and reason, DecideTranscode then weighs the reference frames and mode, and the
 * rules for resolution and frame rate come after it. An empty status means the job goes on, and a
 * non-empty one ends it. Each table drives one stage from a hand-built job, so a wrong value
 * points to that stage. The last table covers the reading of the muxer's track listing, which
 * stands apart from the others.
 */
#include "converter/driver/transcode_decision.h"

#include <string>

#include <gtest/gtest.h>

// The tables name only the fields a case changes; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace korvane {
namespace {

// What the stream choice left, and what the checks must make of it. Defaults: H.264 with AC3.
struct Chosen {
    // CheckStreams refuses the job when either stream id is empty, so both start with one and the
    // cases for missing streams blank them.
    std::string videostream = "1", videotype = "mpeg4/iso/avc", audiostream = "2",
                audiotype = "ac3";
    int16_t audchannels = 6;
    // Empty here means no subtitle track and no external file, which leaves the mode at auto.
    std::string substream, subtype, srtfile;
};
// The defaults describe an untouched pass: no status, no reason and no subtitles. A row names a
// field only when the check changes it or must carry it through.
struct Checked {
    std::string status, cmode = "auto", tcreason, substream, subtype, audiotype = "ac3";
    // No row overrides this, so the two inputs with 8 channels must both come out with 6.
    int16_t audchannels = 6;
};

// Fills in only the stream fields. The mode is left as JobState starts it, and the CheckStreams
// table expects to read auto there; the DecideTranscode tests set the mode, picture size and frame
// rate themselves.
JobState ChosenJob(const Chosen& c = {}) {
    JobState job;
    job.videostream = c.videostream;
    job.videotype = c.videotype;
    job.audiostream = c.audiostream;
    job.audiotype = c.audiotype;
    job.audchannels = c.audchannels;
    job.substream = c.substream;
    job.subtype = c.subtype;
    job.srtfile = c.srtfile;
    return job;
}

// Compares the job's fields after a refusal too, because what was already set by then shows the
// order of the checks.
TEST(CheckStreams, Table) {
    struct Case {
        std::string name;
        Chosen chosen;
        // In order: the subtitle language or none, "1" to want subtitles even when the audio has
        // that language, and the output type, where "0" is a single file and "1" and "2" are
        // AVCHD.
        DecisionInputs inputs;  // column 4, column 17, column 23
        // Compared with the subtitle language: ger against ger drops the track unless the second
        // input is "1".
        std::string audiolang;
        Checked checked;
    };
    // The subtitle rows depend on the order of steps. VobSub with ger audio and "0" loses its
    // track and stays at auto; with "1" the same track is kept and sets always and SUB. The kate
    // row is refused, yet already carries always and SUB, so the mode is forced before the format
    // is judged.
    const Case cases[] = {
        {"H.264 with AC3 passes", {}, {"none", "0", "0"}, "eng", {}},
        {"no video",
         {.videostream = ""},
         {"none", "0", "0"},
         "eng",
         {.status = "No valid video track found!"}},
        {"no audio",
         {.audiostream = ""},
         {"none", "0", "0"},
         "eng",
         {.status = "No valid audio track found!"}},
        {"MPEG-4 part 2 stored natively is re-encoded later",
         {.videotype = "mpeg4/iso/asp"},
         {"none", "0", "0"},
         "eng",
         {}},
        {"HEVC is re-encoded later",
         {.videotype = "mpegh/iso/hevc"},
         {"none", "0", "0"},
         "eng",
         {}},
        {"MJPEG is not taken",
         {.videotype = "mjpeg"},
         {"none", "0", "0"},
         "eng",
         {.status = "Unsupported Video Codec: MJPEG"}},
        {"XviD through VfW passes", {.videotype = "ms/vfw/fourcc"}, {"none", "0", "0"}, "eng", {}},
        {"MP2 audio goes on to be converted",
         {.audiotype = "mpeg/l2"},
         {"none", "0", "0"},
         "eng",
         {.audiotype = "mpeg/l2"}},
        {"7.1 PCM goes on to be converted as 5.1",
         {.audiotype = "pcm/int/lit", .audchannels = 8},
         {"none", "0", "0"},
         "eng",
         {.audiotype = "pcm/int/lit"}},
        {"ALAC audio",
         {.audiotype = "alac"},
         {"none", "0", "0"},
         "eng",
         {.status = "Unsupported Audio Codec: ALAC", .audiotype = "alac"}},
        {"AAC profiles become aac, 8 channels become 6",
         {.audiotype = "aac/mpeg4/lc/sbr", .audchannels = 8},
         {"none", "0", "0"},
         "eng",
         {.audiotype = "aac"}},
        {"subtitles force transcoding into a single file",
         {.substream = "3", .subtype = "text/utf8"},
         {"ger", "0", "0"},
         "eng",
         {.cmode = "always", .tcreason = "SUB", .substream = "3", .subtype = "text/utf8"}},
        {"an AVCHD output carries the subtitle track",
         {.substream = "3", .subtype = "text/utf8"},
         {"ger", "0", "2"},
         "eng",
         {.substream = "3", .subtype = "text/utf8"}},
        {"subtitles in the audio's language are dropped before the format check",
         {.substream = "3", .subtype = "vobsub"},
         {"ger", "0", "0"},
         "ger",
         {}},
        {"unless always wanted: then a picture track is burnt in",
         {.substream = "3", .subtype = "vobsub"},
         {"ger", "1", "0"},
         "ger",
         {.cmode = "always", .tcreason = "SUB", .substream = "3", .subtype = "vobsub"}},
        {"and a form nothing draws is refused",
         {.substream = "3", .subtype = "kate"},
         {"ger", "1", "0"},
         "ger",
         {.status = "Unsupported Subtitle Format: KATE",
          .cmode = "always",
          .tcreason = "SUB",
          .substream = "3",
          .subtype = "kate"}},
        {"an AVCHD output takes VobSub, drawn again as PGS",
         {.substream = "3", .subtype = "vobsub"},
         {"ger", "0", "1"},
         "eng",
         {.substream = "3", .subtype = "vobsub"}},
        {"an external subtitle file wins over the track and forces transcoding",
         {.substream = "3", .subtype = "text/utf8", .srtfile = "/media/films/Movie.srt"},
         {"ger", "0", "0"},
         "eng",
         {.cmode = "always", .tcreason = "SUB", .subtype = "text/utf8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobState job = ChosenJob(c.chosen);
        ReportFacts facts;
        facts.audiolang = c.audiolang;
        EXPECT_EQ(CheckStreams(job, c.inputs, facts), c.checked.status);
        EXPECT_EQ(job.cmode, c.checked.cmode);
        EXPECT_EQ(job.tcreason, c.checked.tcreason);
        // With an external file the track id is cleared but the subtype stays, so the two fields
        // must be compared separately.
        EXPECT_EQ(job.substream, c.checked.substream);
        EXPECT_EQ(job.subtype, c.checked.subtype);
        EXPECT_EQ(job.audiotype, c.checked.audiotype);
        EXPECT_EQ(job.audchannels, c.checked.audchannels);
    }
}

// The core number is read from this text and decides how the pyramid setting is counted.
constexpr const char* kX264Core79 = "x264 - core 79 r1342 b1aee3c";
constexpr const char* kRef9 = "cabac=1 / ref=9 / me=umh / bframes=3 / b_pyramid=0 / rc=crf";
// The pyramid matters at 1280x720, where 9 frames is the limit. Core 57 adds one for it, 9 + 1 =
// 10, and fails; an unreadable core counts as 58, adds nothing and passes with 9.
constexpr const char* kRef9Pyramid = "cabac=1 / ref=9 / bframes=3 / b_pyramid=1 / rc=crf";

// The decision from the report's facts to the Transcode column: decoder-buffer checks, mode,
// resolution and frame-rate rules.
TEST(DecideTranscode, Table) {
    struct Case {
        std::string name;
        int32_t vwidth, vheight;
        // 0 means the report gave no count, so the ref value in the encoder settings is used
        // instead.
        int16_t refframes;
        std::string videotype, cmode, writinglibrary, encodingsettings, outputtype;
        // A row has one or the other: when status is set, the job ends there and the column is not
        // looked at.
        std::string status, column;
        int32_t xvbitrate;
    };
    // Level 4.1 holds 32768 macroblocks of decoded pictures. 1920x1080 takes 120 x 68 = 8160, so 4
    // frames fit and 5 do not; 1280x720 takes 80 x 45 = 3600, so 9 fit; 960x544 takes 60 x 34 =
    // 2040, so 16 fit, which is why ref=20 passes once it is cut to 16. The AVCHD rows sit on both
    // sides of the height limit at width 1280: 576 is refused and 584 accepted.
    const Case cases[] = {
        {"1080p with 4 reference frames fits level 4.1", 1920, 1080, 4, "mpeg4/iso/avc", "auto", "",
         "", "0", "", "No", 0},
        {"1080p with 5 reference frames does not", 1920, 1080, 5, "mpeg4/iso/avc", "auto", "", "",
         "0", "", "Yes (REF)", 0},
        {"x264 core 79: ref 9 with a B-frame pyramid of 1 fits", 1280, 720, 0, "mpeg4/iso/avc",
         "auto", kX264Core79, kRef9, "0", "", "No", 0},
        {"x264 core 57 counts the pyramid on top and overflows", 1280, 720, 0, "mpeg4/iso/avc",
         "auto", "x264 - core 57 svn-1144", kRef9Pyramid, "0", "", "Yes (REF)", 0},
        {"a core that is not a number counts as 58", 1280, 720, 0, "mpeg4/iso/avc", "auto",
         "x264 - core beta", kRef9Pyramid, "0", "", "No", 0},
        {"16 frames at most from the settings", 960, 544, 0, "mpeg4/iso/avc", "auto", kX264Core79,
         "ref=20", "0", "", "No", 0},
        {"reported reference frames decide, the settings give the bit rate", 1920, 1080, 4,
         "mpeg4/iso/avc", "auto", kX264Core79, "ref=16 / bitrate=6000 / ratetol=1.0", "0", "", "No",
         6000},
        {"XviD without any buffer facts is transcoded", 720, 400, 0, "xvid", "auto", "", "", "0",
         "", "Yes (Unsupported)", 0},
        {"and copied when the user says never", 720, 400, 0, "xvid", "never", "", "", "0", "", "No",
         0},
        {"never with a failed buffer check", 1920, 1080, 5, "mpeg4/iso/avc", "never", "", "", "0",
         "Transcoding Required: Not L4.1 Compliant", "", 0},
        {"always gives the reason CFG", 1920, 1080, 4, "mpeg4/iso/avc", "always", "", "", "0", "",
         "Yes (CFG)", 0},
        {"always keeps an earlier reason", 1920, 1080, 5, "mpeg4/iso/avc", "always", "", "", "0",
         "", "Yes (REF)", 0},
        {"1280x536 is too small for AVCHD", 1280, 536, 4, "mpeg4/iso/avc", "auto", "", "", "1", "",
         "Yes (RES)", 0},
        {"1280x576 is still too small", 1280, 576, 4, "mpeg4/iso/avc", "auto", "", "", "1", "",
         "Yes (RES)", 0},
        {"1280x584 is the smallest AVCHD picture", 1280, 584, 4, "mpeg4/iso/avc", "auto", "", "",
         "2", "", "No", 0},
        {"unless the user says never", 1280, 536, 4, "mpeg4/iso/avc", "never", "", "", "2", "",
         "No", 0},
        {"704x576 for AVCHD in never is copied", 704, 576, 0, "mpeg4/iso/avc", "never", "", "", "1",
         "", "No", 0},
        {"1280x536 in a single file is fine", 1280, 536, 4, "mpeg4/iso/avc", "auto", "", "", "0",
         "", "No", 0},
        {"a picture without size passes the reference-frame check", 0, 0, 4, "mpeg4/iso/avc",
         "auto", "", "", "0", "", "No", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobState job = ChosenJob();
        job.videotype = c.videotype;
        job.cmode = c.cmode;
        job.vwidth = c.vwidth;
        job.vheight = c.vheight;
        job.refframes = c.refframes;
        // A rate of 23.976 keeps the variable frame rate rule out of this table, so any reason
        // comes from the buffer, mode or size.
        job.framerate = "23.976";
        ReportFacts facts;
        facts.writinglibrary = c.writinglibrary;
        facts.encodingsettings = c.encodingsettings;
        std::string fpsopts;
        EXPECT_EQ(DecideTranscode(job, facts, fpsopts), c.status);
        EXPECT_EQ(job.xvbitrate, c.xvbitrate);
        // The later rules run only on a job that was not refused, and in this order, since the
        // column is built from the reason they leave behind.
        if (c.status.empty()) {
            ApplyResolutionAndFrameRateRules(job, c.outputtype);
            NameTranscodeReason(job);
            EXPECT_EQ(TranscodeColumn(job), c.column);
            if (c.column != "No") {
                EXPECT_EQ("Yes (" + job.tcreason + ")", c.column);  // the reason is kept
            }
        }
    }
}

// Covers H.264 reported at 29.97 whose original rate is lower but above 23.976: the output is
// pinned to the original rate.
TEST(DecideTranscode, VariableFrameRateAndEndPosition) {
    struct Case {
        std::string framerate, oframerate, videotype, cmode;
        // The duration in milliseconds, 0 when unknown. 5410000 is 5400 s + 10 s, giving the end
        // position 01:30:10.000; 0 gives none.
        int32_t mindur;
        std::string fpsopts, mendpos, column;
    };
    // Each row without options breaks one condition: original rate not above 23.976, equal rates,
    // reported rate not 29.97, no original rate, or not H.264. Under never the options are still
    // produced, but the column stays at No.
    const Case cases[] = {
        {"29.970", "25.000", "mpeg4/iso/avc", "auto", 0, " -ofps 25.000 -fps 25.000", "",
         "Yes (VFR)"},
        {"29.97", "24.000", "h264", "auto", 5410000, " -ofps 24.000 -fps 24.000",
         " -endpos 01:30:10.000", "Yes (VFR)"},
        {"29.970", "23.976", "mpeg4/iso/avc", "auto", 0, "", "", "No"},  // not above 23.976
        {"29.970", "29.970", "mpeg4/iso/avc", "auto", 0, "", "", "No"},
        {"25.000", "24.000", "mpeg4/iso/avc", "auto", 0, "", "", "No"},
        {"29.970", "", "mpeg4/iso/avc", "auto", 0, "", "", "No"},
        {"29.970", "25.000", "xvid", "auto", 0, "", "", "No"},
        {"29.970", "25.000", "mpeg4/iso/avc", "never", 0, " -ofps 25.000 -fps 25.000", "", "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framerate + " from " + c.oframerate + " " + c.videotype + " " + c.cmode);
        JobState job = ChosenJob();
        job.videotype = c.videotype;
        job.cmode = c.cmode;
        job.framerate = c.framerate;
        job.oframerate = c.oframerate;
        // Four frames at this size pass the buffer check, so only the frame rate can give a
        // reason.
        job.vwidth = 1920;
        job.vheight = 1080;
        job.refframes = 4;
        ReportFacts facts;
        facts.mindur = c.mindur;
        // A leftover value shows that DecideTranscode resets the string even when it has no
        // options to add.
        std::string fpsopts = "stale";
        ASSERT_EQ(DecideTranscode(job, facts, fpsopts), "");
        EXPECT_EQ(fpsopts, c.fpsopts);
        EXPECT_EQ(job.mendpos, c.mendpos);
        ApplyResolutionAndFrameRateRules(job, "0");
        EXPECT_EQ(TranscodeColumn(job), c.column);
    }
}

// The result opens with two bars, followed by each accepted id between bars of its own: tracks 1
// and 4 give || + |1| + |4|.
TEST(ListedTracks, Table) {
    struct Case {
        std::string name, listing, tracklist;
    };
    // A track is closed by the next Track ID line or by the end of the text, so an undetected
    // track must not take its neighbours with it, and the last one needs no line break.
    const Case cases[] = {
        {"a track the muxer cannot take is left out",
         "Track ID:    1\nStream type: H.264\nStream ID:   V_MPEG4/ISO/AVC\n"
         "Stream info: Profile: High@4.1  Resolution: 1920:1080p  Frame rate: 23.976\n"
         "Stream lang: eng\nStream delay: 0\nTrack ID:    3\nCan't detect stream type\n"
         "Track ID:    4\nStream ID:   A_DTS\n",
         "|||1||4|"},
        {"CR LF line ends, the last track undetected",
         "Track ID:    1\r\nStream ID:   V_MPEG-2\r\nTrack ID:    2\r\nStream ID:   A_AC3\r\n"
         "Track ID:    5\r\nCan't detect stream type\r\n",
         "|||1||2|"},
        {"a listing without a final line break still closes its last track",
         "Track ID:    1\nStream ID:   V_MPEG4/ISO/AVC\nTrack ID:    2\nStream ID:   A_AC3",
         "|||1||2|"},
        {"text before the first track", "tsmuxer 2.4.9\n\nTrack ID:    7\nStream ID:   A_AC3\n",
         "|||7|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListedTracks(c.listing), c.tracklist) << c.name;
    }
}

}  // namespace
}  // namespace korvane
