#include "converter/driver/stream_choice.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

ReportBlock Video(const std::string& id) {
    return {id,     "23.976", "v_mpeg4/iso/avc", "1920", "1080", "null", "null",
            "null", "0",      "8000000",         "video"};
}

ReportBlock Audio(const std::string& id, const std::string& codecid, const std::string& language,
                  const std::string& bitrate = "448000") {
    return {id, "null", codecid, "null", "null", language, "6", "48000", id, bitrate, "audio"};
}

ReportBlock Text(const std::string& id, const std::string& codecid, const std::string& language) {
    return {id, "null", codecid, "null", "null", language, "null", "null", id, "null", "text"};
}

// What the choice ends with: audio track, its codec and language, subtitle track.
struct Picked {
    std::string audiostream, audiotype, audiolang, substream;
};

TEST(OfferBlock, StreamChoice) {
    struct Case {
        std::string name;
        StreamPrefs prefs;
        std::string srtfile;
        std::vector<ReportBlock> blocks;
        Picked picked;
    };
    const Case cases[] = {
        {"Vorbis in the wanted language replaces AC3 in another",
         {"none", "eng"},
         "",
         {Video("1"), Audio("2", "a_ac3", "ger"), Audio("3", "a_vorbis", "eng")},
         {"3", "vorbis", "eng", ""}},
        {"DTS replaces Vorbis when neither is in the wanted language",
         {"none", "eng"},
         "",
         {Video("1"), Audio("2", "a_vorbis", "fre"), Audio("3", "a_dts", "ger")},
         {"3", "dts", "ger", ""}},
        {"wanted-language Vorbis does not displace AC3 of unknown language",
         {"none", "eng"},
         "",
         {Audio("2", "a_ac3", "und"), Audio("3", "a_vorbis", "eng")},
         {"2", "ac3", "und", ""}},
        {"wanted-language AC3 displaces AC3 of unknown language",
         {"none", "eng"},
         "",
         {Audio("2", "a_ac3", "und"), Audio("3", "a_ac3", "eng"), Audio("4", "a_dts", "eng")},
         {"3", "ac3", "eng", ""}},
        {"an open bit rate never displaces",
         {"none", "eng"},
         "",
         {Audio("2", "a_vorbis", "fre"), Audio("3", "a_dts", "eng", "open")},
         {"2", "vorbis", "fre", ""}},
        {"a supported codec does not displace another supported one",
         {"none", "eng"},
         "",
         {Audio("2", "a_aac/mpeg4/lc/sbr", "fre"), Audio("3", "a_dts", "ger")},
         {"2", "aac/mpeg4/lc/sbr", "fre", ""}},
        {"E-AC3 in the wanted language is kept over AC3 in another",
         {"none", "eng"},
         "",
         {Audio("2", "a_eac3", "eng"), Audio("3", "a_ac3", "ger"), Audio("4", "a_dts", "fre")},
         {"2", "eac3", "eng", ""}},
        {"TrueHD in the wanted language replaces AC3 in another",
         {"none", "eng"},
         "",
         {Audio("2", "a_ac3", "ger"), Audio("3", "a_truehd", "eng")},
         {"3", "truehd", "eng", ""}},
        {"within the wanted language, AC3 displaces TrueHD",
         {"none", "eng"},
         "",
         {Audio("2", "a_truehd", "eng"), Audio("3", "a_ac3", "eng"), Audio("4", "a_flac", "eng")},
         {"3", "ac3", "eng", ""}},
        {"a wanted-language track the chain cannot use does not displace a playable one",
         {"none", "eng"},
         "",
         {Audio("2", "a_ac3", "ger"), Audio("3", "a_real/cook", "eng")},
         {"2", "ac3", "ger", ""}},
        {"a playable track displaces a wanted-language track the chain cannot use",
         {"none", "eng"},
         "",
         {Audio("2", "a_real/cook", "eng"), Audio("3", "a_ac3", "ger")},
         {"3", "ac3", "ger", ""}},
        {"subtitle in the wanted language, the first one only",
         {"ger", "eng"},
         "",
         {Text("5", "s_text/utf8", "eng"), Text("6", "s_text/ass", "ger"),
          Text("7", "s_text/utf8", "ger")},
         {"", "", "", "6"}},
        {"subtitle of unknown language taken unless none are wanted",
         {"ger", "eng"},
         "",
         {Text("5", "s_text/utf8", "und")},
         {"", "", "", "5"}},
        {"no subtitle when none are wanted",
         {"none", "eng"},
         "",
         {Text("5", "s_text/utf8", "und")},
         {"", "", "", ""}},
        {"no subtitle track beside an external subtitle file",
         {"ger", "eng"},
         "/media/films/Movie.srt",
         {Text("5", "s_text/utf8", "ger")},
         {"", "", "", ""}},
        {"a text track of the wanted language displaces a picture track before it",
         {"ger", "eng"},
         "",
         {Text("5", "s_hdmv/pgs", "ger"), Text("6", "s_vobsub", "ger"),
          Text("7", "s_text/utf8", "ger"), Text("8", "s_text/ass", "ger")},
         {"", "", "", "7"}},
        {"a picture track stays without a text track of its language",
         {"ger", "eng"},
         "",
         {Text("5", "s_vobsub", "ger"), Text("6", "s_text/utf8", "und"),
          Text("7", "s_text/utf8", "eng")},
         {"", "", "", "5"}},
        {"a picture track after a text track changes nothing",
         {"ger", "eng"},
         "",
         {Text("5", "s_text/utf8", "ger"), Text("6", "s_hdmv/pgs", "ger")},
         {"", "", "", "5"}},
        {"a subtitle needs a codec id starting s_",
         {"ger", "eng"},
         "",
         {Text("5", "text/utf8", "ger")},
         {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The parser offers a block again at every line that ends it: a repeat must not matter.
        for (int offers : {1, 2}) {
            SCOPED_TRACE(c.name + (offers == 2 ? " (offered twice)" : ""));
            JobState job;
            job.srtfile = c.srtfile;
            ReportFacts facts;
            for (const ReportBlock& block : c.blocks) {
                for (int i = 0; i < offers; ++i) {
                    OfferBlock(block, c.prefs, job, facts);
                }
            }
            EXPECT_EQ(job.audiostream, c.picked.audiostream);
            EXPECT_EQ(job.audiotype, c.picked.audiotype);
            EXPECT_EQ(facts.audiolang, c.picked.audiolang);
            EXPECT_EQ(job.substream, c.picked.substream);
        }
    }
}

TEST(OfferBlock, ChosenFields) {
    JobState job;
    ReportFacts facts;
    const StreamPrefs prefs{"eng", "eng"};
    OfferBlock({"1", "29.970", "v_ms/vfw/fourcc", "1280.0", "536", "null", "null", "null", "0",
                "2499999", "video"},
               prefs, job, facts);
    OfferBlock({"2", "null", "a_dts", "null", "null", "eng", "8", "48000", "3", "open", "audio"},
               prefs, job, facts);
    OfferBlock(Text("4", "s_text/ssa", "eng"), prefs, job, facts);
    EXPECT_EQ(job.videostream, "1");
    EXPECT_EQ(job.videotype, "ms/vfw/fourcc");
    EXPECT_EQ(job.framerate, "29.970");
    EXPECT_EQ(job.vbitrate, 2499);
    EXPECT_EQ(job.vwidth, 1280);
    EXPECT_EQ(job.vheight, 536);
    EXPECT_EQ(job.audioid, 3);
    EXPECT_EQ(job.audchannels, 8);  // capped later, by the checks
    EXPECT_EQ(job.abitrate, 1);     // an open bit rate reads 1337 bit/s
    EXPECT_EQ(job.subtype, "text/ssa");
    EXPECT_EQ(job.subid, 4);
}

TEST(AnalysisHelpers, Table) {
    struct Timecode {
        int32_t ms;
        std::string text;
    };
    const Timecode timecodes[] = {
        {0, "00:00:00.000"},        {-5, "00:00:00.000"},        {1, "00:00:00.001"},
        {59999, "00:00:59.999"},    {3600000, "01:00:00.000"},   {5410007, "01:30:10.007"},
        {90000000, "25:00:00.000"}, {360061001, "00:01:01.001"},  // 100 h keeps two digits
    };
    for (const Timecode& t : timecodes) {
        EXPECT_EQ(FormatTimecode(t.ms), t.text) << t.ms;
    }

    struct Audio {
        std::string codec;
        bool strict, lenient;
    };
    const Audio audio[] = {
        {"ac3", true, true},          {"dts", true, true},          {"aac", true, true},
        {"aac/mpeg4/lc", true, true}, {"vorbis", false, true},      {"mpeg/l3", false, true},
        {"mpeg/l2", false, true},     {"truehd", false, true},      {"aacx", false, false},
        {"eac3", false, true},        {"flac", false, true},        {"opus", false, true},
        {"pcm/int/lit", false, true}, {"pcm/int/big", false, true}, {"pcm/float/ieee", false, true},
        {"real/cook", false, false},  {"", false, false},
    };
    for (const Audio& a : audio) {
        EXPECT_EQ(IsSupportedAudio(a.codec, false), a.strict) << a.codec;
        EXPECT_EQ(IsSupportedAudio(a.codec, true), a.lenient) << a.codec;
    }

    EXPECT_EQ(RoundDown(80.9375), 80);
    EXPECT_EQ(RoundDown(-1.5), -1);
    EXPECT_EQ(MinOf(16, -3), -3);
    EXPECT_EQ(MaxOf(16, -3), 16);

    struct Number {
        std::string text;
        double value;
        bool number;
    };
    const Number numbers[] = {
        {"1536000", 1536000, true},
        {" 23.976 ", 23.976, true},
        {"-120", -120, true},
        {"1e3", 1000, true},
        {"4 frames", 4, false},
        {"1h 30mn", 1, false},
        {"0x10", 0, false},
        {"inf", 0, false},
        {"", 0, false},
        {".5", 0.5, true},
        {"5.", 5, true},
        {"-", 0, false},
    };
    for (const Number& n : numbers) {
        EXPECT_EQ(ValueOf(n.text), n.value) << n.text;
        EXPECT_EQ(IsNumber(n.text), n.number) << n.text;
    }
}

}  // namespace
}  // namespace korvane
