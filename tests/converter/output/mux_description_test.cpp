/*
 * Checks the text that BuildMuxDescription hands to the muxer for a job, a plan and a set of
 * inputs, and the frame rate spellings of NormaliseFrameRate. AvcWithAc3 and Inputs supply a
 * common baseline, and a test changes just the fields its case is about before it builds the text.
 * One test compares the whole text; the others search it for complete lines or for tracks that
 * must be absent. Output type "0" is file mode, while "1" and "2" may add a subtitle track.
 */
#include "converter/output/mux_description.h"

#include <gtest/gtest.h>

#include "converter/job/job_state.h"
#include "converter/output/output_plan.h"

namespace korvane {
namespace {

// The stream numbers "1" and "2" come back as track=1 and track=2, and the picture size as
// video-width and video-height of a text track. Because audiotype equals useaudioext, the sound is
// taken from the source unless a test changes one of them.
JobState AvcWithAc3() {
    JobState job;
    job.videotype = "mpeg4/iso/avc";
    job.videostream = "1";
    job.framerate = "24000/1001";
    job.audiotype = "ac3";
    job.useaudioext = "ac3";
    job.audiostream = "2";
    job.vwidth = 1920;
    job.vheight = 1080;
    return job;
}

// The source, audio, video and subtitle paths all differ, so an expected line shows which file was
// chosen. The spaces in the source path test the quoting, and "ENG" must come out as lang=eng.
MuxInputs Inputs(const std::string& outputtype = "0") {
    MuxInputs in;
    in.outputtype = outputtype;
    in.source = "/src/film with spaces.mkv";
    in.audiofile = "/tmp/film.lpcm";
    in.videofile = "/tmp/film.h264";
    in.sublang = "ENG";
    in.fontface = "Arial";
    in.subtitlefile = "/tmp/film.srt";
    return in;
}

TEST(MuxDescription, FileModeCopyOfAvcAndAc3) {
    JobState job = AvcWithAc3();
    OutputPlan plan;
    const std::string text = BuildMuxDescription(job, plan, Inputs());
    // The whole text is compared, so one extra line or a lost CRLF fails. The untouched plan adds
    // no options and no timeshift, which leaves a single space after --vbr.
    EXPECT_EQ(text,
              "MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr \r\n"
              "V_MPEG4/ISO/AVC, \"/src/film with spaces.mkv\", fps=23.976, level=4.1, insertSEI, "
              "contSPS, track=1\r\n"
              "A_AC3, \"/src/film with spaces.mkv\", track=2\r\n"
              "\r\n");
    EXPECT_EQ(job.framerate, "24000/1001");  // the builder leaves the job as it was
}

TEST(MuxDescription, VideoAndAudioLinesPerCase) {
    struct Case {
        std::string videotype, audiotype, useaudioext, outputtype, codec;
        bool reencoded;
        std::string video, audio;
    };
    // Equal audiotype and useaudioext give the source file with track=2; different ones give the
    // prepared audio file without a track, whether or not the picture was re-encoded. With
    // reencoded set, the picture comes from videofile and codec names its type instead of
    // videotype: xvid with codec x264 gives V_MPEG4/ISO/AVC without a track, and with MPEG-2 it
    // gives V_MPEG-2 with track=224.
    const Case cases[] = {
        {"mpeg-2", "ac3", "ac3", "0", "", false,
         "V_MPEG-2, \"/src/film with spaces.mkv\", fps=23.976, track=1",
         "A_AC3, \"/src/film with spaces.mkv\", timeshift=-120ms, track=2"},
        {"h264", "dts", "lpcm", "0", "", false,
         "V_MPEG4/ISO/AVC, \"/src/film with spaces.mkv\", fps=23.976, level=4.1, insertSEI, "
         "contSPS, track=1",
         "A_LPCM, \"/tmp/film.lpcm\", timeshift=-120ms"},
        {"mpeg4/iso/avc", "dts", "dts", "1", "", false,
         "V_MPEG4/ISO/AVC, \"/src/film with spaces.mkv\", fps=23.976, level=4.1, insertSEI, "
         "contSPS, track=1",
         "A_DTS, \"/src/film with spaces.mkv\", timeshift=-120ms, track=2"},
        {"xvid", "aac", "ac3", "0", "MPEG-2", true,
         "V_MPEG-2, \"/tmp/film.h264\", fps=23.976, track=224",
         "A_AC3, \"/tmp/film.lpcm\", timeshift=-120ms"},
        {"xvid", "ac3", "ac3", "0", "x264", true,
         "V_MPEG4/ISO/AVC, \"/tmp/film.h264\", fps=23.976, level=4.1, insertSEI, contSPS",
         "A_AC3, \"/src/film with spaces.mkv\", timeshift=-120ms, track=2"},
    };
    for (const Case& c : cases) {
        JobState job = AvcWithAc3();
        job.videotype = c.videotype;
        job.audiotype = c.audiotype;
        job.useaudioext = c.useaudioext;
        OutputPlan plan;
        // The plan's text brings its own leading comma and goes in unchanged, before any track;
        // the video line must stay without it.
        plan.timeshift = ", timeshift=-120ms";
        MuxInputs in = Inputs(c.outputtype);
        in.reencoded = c.reencoded;
        in.codec = c.codec;
        const std::string text = BuildMuxDescription(job, plan, in);
        // The CRLF on both sides makes this a match of the whole line, so an unexpected field at
        // its end, such as a track on a prepared file, fails too. The MUXOPT line comes first,
        // which is why even the video line has a CRLF before it.
        EXPECT_NE(text.find("\r\n" + c.video + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n" + c.audio + "\r\n"), std::string::npos) << text;
    }
}

TEST(MuxDescription, TextTrackOfTheAvchdOutputs) {
    JobState job = AvcWithAc3();
    job.substream = "3";
    job.framerate = "29.97";
    OutputPlan plan;
    // The trailing space belongs to the options and is still there before the CRLF in the expected
    // line.
    plan.muxoptions = "--auto-chapters=5 --blu-ray ";
    MuxInputs in = Inputs("1");
    in.largesubs = "1";
    std::string text = BuildMuxDescription(job, plan, in);
    EXPECT_NE(text.find("MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr --auto-chapters=5 "
                        "--blu-ray \r\n"),
              std::string::npos);
    EXPECT_NE(text.find("S_TEXT/UTF8, \"/src/film with spaces.mkv\",font-name=\"Arial\","
                        "font-size=80,font-color=0x00FFFFFF,font-charset=1,bottom-offset=32,"
                        "font-border=1,text-align=center,video-width=1920,video-height=1080,"
                        "fps=29.970, track=3, lang=eng\r\n\r\n"),
              std::string::npos)
        << text;

    // A 720p picture, an external file, overscan: the smaller frame and the higher offset.
    job.substream.clear();
    // Setting srtfile turns the text track on, but the line names subtitlefile from the inputs,
    // /tmp/film.srt and not /src/film.srt. An external file has no stream number, so track= is
    // gone while the language stays.
    job.srtfile = "/src/film.srt";
    job.vwidth = 1280;
    job.vheight = 720;
    in.largesubs = "0";
    in.overscan = "1";
    text = BuildMuxDescription(job, plan, in);
    EXPECT_NE(text.find("S_TEXT/UTF8, \"/tmp/film.srt\",font-name=\"Arial\",font-size=40,"
                        "font-color=0x00FFFFFF,font-charset=1,bottom-offset=64,font-border=1,"
                        "text-align=center,video-width=1280,video-height=720,fps=29.970, "
                        "lang=eng\r\n"),
              std::string::npos)
        << text;

    // File mode never carries a text track.
    EXPECT_EQ(BuildMuxDescription(job, plan, Inputs("0")).find("S_TEXT"), std::string::npos);
}

// The subtype selects S_HDMV/PGS, and the line then has only source, track and language: a picture
// subtitle takes no font, size or frame fields.
TEST(MuxDescription, PgsTrackOfTheAvchdOutputsAsItIs) {
    JobState job = AvcWithAc3();
    job.substream = "4";
    job.subtype = "hdmv/pgs";
    OutputPlan plan;
    const std::string text = BuildMuxDescription(job, plan, Inputs("2"));
    EXPECT_NE(text.find("\r\nS_HDMV/PGS, \"/src/film with spaces.mkv\", track=4, lang=eng\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("S_TEXT"), std::string::npos);
}

// Fractions and short decimals of one rate must end in the same text, so 30000/1001 and 29.97 both
// give 29.970. Other spellings pass unchanged: 25 gains no decimals and 25.000 loses none.
TEST(MuxDescription, FrameRateSpellings) {
    const std::pair<std::string, std::string> cases[] = {
        {"23.976", "23.976"}, {"24000/1001", "23.976"},
        {"29.97", "29.970"},  {"30000/1001", "29.970"},
        {"59.94", "59.940"},  {"60000/1001", "59.940"},
        {"25", "25"},         {"25.000", "25.000"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(NormaliseFrameRate(given), expected) << given;
    }
}

}  // namespace
}  // namespace korvane
