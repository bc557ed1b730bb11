// The adapter against Debian's mediainfo on files that ffmpeg makes here, read back with the
// converter's own rule (report_reading.h). Each value checked is one the media analysis uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "report_reading.h"
#include "test_support.h"

namespace korvane::test {
namespace {

// Makes small media files with ffmpeg, runs the mediainfo adapter on them and checks the values
// that the converter's reading rule finds in the report. Streams() builds one MKV with nine tracks
// on first use and keeps it together with its report, so three tests share a single encoding; each
// asserts Streams().made first, because the report stays empty when ffmpeg fails. The other two
// tests write files of their own. One of the sharing tests also runs Debian's mediainfo on the
// same file and compares the two reports property by property.
constexpr const char* kSrt =
    "1\n00:00:00,200 --> 00:00:00,700\nHallo Welt\n\n"
    "2\n00:00:00,750 --> 00:00:00,950\nZweite Zeile\n\n";
// Goes into the MKV by stream copy, so the track keeps its format and must be reported as
// s_text/ass.
constexpr const char* kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.20,0:00:00.70,Default,,0,0,0,,Bonjour\n";

bool IsWholeNumber(const std::string& text) {
    // all_of is true for an empty range, so without the first check a missing value would pass as
    // a number. The lambda takes unsigned char because isdigit is undefined for negative char
    // values.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Milliseconds as the converter takes them: the whole part of a plain number.
long Milliseconds(const std::string& text) {
    // A colon or a space marks a formatted duration such as "1 s 0 ms". It gives -1, as a missing
    // value does, which fails the range checks in the tests.
    if (text.empty() || text.find_first_of(": ") != std::string::npos) {
        return -1;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so trailing text gives -1. "1000.5" is
    // read to its end and the cast cuts it to 1000.
    return *end == '\0' ? static_cast<long>(value) : -1;
}

// A missing language and an explicit "und" give the same result, so the expected tables do not
// tell them apart.
std::string LanguageOf(const ReportSection& section) {
    const std::string language = section.Value("language");
    return language.empty() ? "und" : language;  // the analysis' default
}

// -f asks for the full report, in which a property can appear several times, as a raw number and
// in formatted forms.
RunResult Report(const std::string& file) {
    return test::Run({ToolPath("mediainfo"), "-f", file});
}

// One MKV with what a source for the console holds: x264 video, audio tracks of every accepted
// kind, and SRT and ASS subtitles, in several languages.
struct StreamsFile {
    // Must be declared before path, whose initialiser calls dir.file(). It is a member so that the
    // folder outlives the constructor: a later test runs mediainfo on path again.
    TempDir dir;
    std::string path = dir.file("streams.mkv");
    bool made = false;
    std::string report;

    // The ASSERT macros cannot be used in a constructor because they return from the function, so
    // the outcome goes into made for the tests to assert.
    StreamsFile() {
        WriteFile(dir.file("in.srt"), kSrt);
        WriteFile(dir.file("in.ass"), kAss);
        // One argument group per line: inputs, track choice, codecs, languages.
        // clang-format off
        made = Ffmpeg({
            "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
            "-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000",
            "-i", dir.file("in.srt"), "-i", dir.file("in.ass"),
            "-map", "0", "-map", "1", "-map", "1", "-map", "1", "-map", "1", "-map", "1",
            "-map", "2", "-map", "3", "-map", "2",
            "-c:v", "libx264", "-x264-params", "ref=5:bframes=2:b-pyramid=none",
            "-c:a:0", "ac3", "-c:a:1", "dts", "-strict", "-2", "-c:a:2", "aac",
            "-c:a:3", "libvorbis", "-c:a:4", "libmp3lame", "-c:s", "copy",
            "-metadata:s:a:0", "language=deu", "-metadata:s:a:1", "language=fra",
            "-metadata:s:a:2", "language=zho", "-metadata:s:a:3", "language=ces",
            "-metadata:s:a:4", "language=und",
            "-metadata:s:s:0", "language=nld", "-metadata:s:s:1", "language=ron",
            path});
        // clang-format on
        if (made) {
            // A failed exit code here is charged to whichever test calls Streams() first.
            const RunResult run = Report(path);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            report = run.out;
        }
    }
};

const StreamsFile& Streams() {
    // Built on the first call and once per process, so a run filtered to the other tests does not
    // encode this file.
    static const StreamsFile file;
    return file;
}

TEST(MediaReport, StreamsAsTheAnalysisReadsThem) {
    ASSERT_TRUE(Streams().made);
    const std::vector<ReportSection> sections = ReadReportLikeConverter(Streams().report);

    // The rows follow the -map options in StreamsFile: the video, the sine tone in five codecs,
    // then SRT, ASS and SRT again. Ids run from 1 to 9 through the file while the stream
    // identifier restarts at 0 for each kind, so the AAC track has id 4 and identifier 2. The last
    // SRT track is given no language and must come out as "und".
    const struct {
        const char* kind;
        const char* id;  // the Matroska track number
        const char* codecId;
        const char* language;
        const char* streamIdentifier;
        bool bitRate;  // a bit rate that the file states
    } expected[] = {
        {"video", "1", "v_mpeg4/iso/avc", "und", "0", false},
        {"audio", "2", "a_ac3", "ger", "0", true},
        {"audio", "3", "a_dts", "fre", "1", true},
        {"audio", "4", "a_aac", "chi", "2", false},
        {"audio", "5", "a_vorbis", "cze", "3", true},
        {"audio", "6", "a_mpeg/l3", "und", "4", true},
        {"text", "7", "s_text/utf8", "dut", "0", false},
        {"text", "8", "s_text/ass", "rum", "1", false},
        {"text", "9", "s_text/utf8", "und", "2", false},
    };
    // Nine tracks and the general section make ten. The loop indexes sections[i + 1], so a wrong
    // count has to stop the test here.
    ASSERT_EQ(sections.size(), std::size(expected) + 1) << Streams().report;
    EXPECT_EQ(sections[0].kind, "general");
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        const ReportSection& section = sections[i + 1];
        SCOPED_TRACE(std::string(want.kind) + " track " + want.id);
        EXPECT_EQ(section.kind, want.kind);
        EXPECT_EQ(section.Value("id"), want.id);
        EXPECT_EQ(section.Value("codec id"), want.codecId);
        EXPECT_EQ(LanguageOf(section), want.language);
        EXPECT_EQ(section.Value("stream identifier"), want.streamIdentifier);
        if (want.bitRate) {
            // A track may state only a nominal rate, which then stands in for the empty plain one.
            // Rows with bitRate false are not checked at all.
            const std::string bitRate = section.Value("bit rate").empty()
                                            ? section.Value("nominal bit rate")
                                            : section.Value("bit rate");
            EXPECT_TRUE(IsWholeNumber(bitRate)) << "bit rate \"" << bitRate << "\"";
        }
        // ffmpeg's sine source is mono, and the command asks for 48000 Hz with no later
        // resampling, so the five audio tracks share these values.
        if (section.kind == "audio") {
            EXPECT_EQ(section.Value("channel(s)"), "1");
            EXPECT_EQ(section.Value("sampling rate"), "48000");
            EXPECT_GT(Milliseconds(section.Value("duration")), 0);
        }
    }
}

TEST(MediaReport, VideoAndEncoderDetails) {
    ASSERT_TRUE(Streams().made);
    const std::vector<ReportSection> sections = ReadReportLikeConverter(Streams().report);
    const std::vector<ReportSection> general = SectionsOfKind(sections, "general");
    const std::vector<ReportSection> video = SectionsOfKind(sections, "video");
    ASSERT_EQ(general.size(), 1u);
    ASSERT_EQ(video.size(), 1u);

    // Whole milliseconds and bit/s, the first (raw) form of each.
    const long length = Milliseconds(general[0].Value("duration"));
    // The lavfi inputs last one second, but audio codecs work in whole frames and can run slightly
    // over. The -1 for an unreadable duration fails this bound too.
    EXPECT_GE(length, 900);
    EXPECT_LE(length, 1200);
    EXPECT_TRUE(IsWholeNumber(general[0].Value("overall bit rate")))
        << general[0].Value("overall bit rate");

    const ReportSection& v = video[0];
    EXPECT_EQ(v.Value("width"), "160");
    EXPECT_EQ(v.Value("height"), "120");
    EXPECT_EQ(v.Value("frame rate"), "25.000");
    EXPECT_NEAR(Milliseconds(v.Value("duration")), 1000, 100);
    // The 5 comes from ref=5 in -x264-params. The property is looked up under the name that the
    // adapter pins, not under mediainfo's "Reference frames".
    EXPECT_EQ(v.Value("format settings, reframes"), "5");

    // The analysis takes the encoder core from the fourth word of the library.
    const std::string library = v.Value("writing library");
    EXPECT_EQ(library.rfind("x264", 0), 0u) << library;
    std::vector<std::string> words;
    // When no space is left, min turns npos into library.size(), so the last word runs to the end
    // and start passes the size, which ends the loop. "x264 - core 164" gives "x264", "-", "core"
    // and "164", the number being words[3].
    for (size_t start = 0; start <= library.size();) {
        const size_t end = std::min(library.find(' ', start), library.size());
        words.push_back(library.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(words.size(), 4u) << library;
    EXPECT_TRUE(IsWholeNumber(words[3])) << library;

    // Items "name=value" between " / ".
    const std::string settings = " / " + v.Value("encoding settings") + " / ";
    // Searching with the separators on both sides matches whole items, so "ref=5" is not found
    // inside "ref=50". The separators added around settings let its first and last items match
    // too.
    for (const char* item : {"ref=5", "bframes=2", "b_pyramid=0"}) {
        EXPECT_NE(settings.find(std::string(" / ") + item + " / "), std::string::npos)
            << item << " in" << settings;
    }
}

// Apart from the names it pins and the values it rewrites, the adapter prints what mediainfo
// prints, line for line, in the converter's columns.
TEST(MediaReport, EveryPropertyOfMediainfoInTheConvertersColumns) {
    ASSERT_TRUE(Streams().made);
    // Same file and same -f as the adapter's run, so both reports should list the same properties
    // in the same order.
    const RunResult plain = test::Run({"/usr/bin/mediainfo", "-f", Streams().path});
    ASSERT_EQ(plain.exitCode, 0);

    struct Property {
        std::string name, value;
    };
    // Lists and not maps, because a name such as "Duration" can occur several times and the order
    // is part of the check.
    std::vector<Property> theirs, ours;
    for (const std::string& line : SplitLines(plain.out)) {
        // Splits at the first " : " only, so a value may contain another one.
        const size_t separator = line.find(" : ");
        if (separator != std::string::npos) {
            std::string name = line.substr(0, separator);
            name.erase(name.find_last_not_of(' ') + 1);
            std::string value = line.substr(separator + 3);
            // For a value of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the
            // whole value is erased.
            value.erase(value.find_last_not_of(' ') + 1);
            // The adapter leaves out properties without a value, so they must not count on this
            // side either.
            if (!value.empty()) {
                theirs.push_back({name, value});
            }
        }
    }
    // True at the start because the first title has no blank line before it.
    bool afterBlank = true;
    for (const std::string& line : SplitLines(Streams().report)) {
        if (line.empty()) {
            afterBlank = true;
            continue;
        }
        // 32 columns of name and 3 of separator make 35, so a property line with a value has at
        // least 36 characters.
        if (line.size() <= 35) {
            // Only a section title may be short; anything else would end a block early.
            EXPECT_TRUE(afterBlank) << "short line \"" << line << "\"";
            EXPECT_EQ(line.find(" : "), std::string::npos) << line;
        } else {
            // Stops at once, because with the separator elsewhere the fixed cuts below would split
            // name and value in the wrong place.
            ASSERT_EQ(line.substr(32, 3), " : ") << line;
            ASSERT_NE(line[0], ' ') << line;
            std::string name = line.substr(0, 32);
            name.erase(name.find_last_not_of(' ') + 1);
            ours.push_back({name, line.substr(35)});
        }
        afterBlank = false;
    }

    // The lists are compared by position, so one lost or extra property would shift all the pairs
    // after it.
    ASSERT_EQ(ours.size(), theirs.size());
    int renamed = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // This name has 33 characters and would lose its last one in the 32-column layout; it is
        // the one pinned name expected to differ here.
        if (theirs[i].name == "Format settings, Reference frames") {
            EXPECT_EQ(ours[i].name, "Format settings, ReFrames");
            ++renamed;
        } else {
            EXPECT_EQ(ours[i].name, theirs[i].name.substr(0, 32));
        }
        // The adapter rewrites values of these two properties, so only their names are compared
        // here; their values are checked in the other tests.
        if (ours[i].name != "Language" && ours[i].name != "Codec ID") {
            EXPECT_EQ(ours[i].value, theirs[i].value) << ours[i].name;
        }
    }
    EXPECT_EQ(renamed, 2);  // the number of frames and its formatted form
}

TEST(MediaReport, LanguagesAsBibliographicCodes) {
    // Set on the tracks by ffmpeg (ISO 639-2) or afterwards by mkvpropedit (BCP 47).
    const struct {
        const char* set;
        // False: ffmpeg writes the code itself. True: ffmpeg tags the track "und" and mkvpropedit
        // sets the BCP 47 tag afterwards.
        bool ietf;
        const char* expected;
    } cases[] = {
        {"deu", false, "ger"},  {"zho", false, "chi"},  {"ces", false, "cze"},
        {"fra", false, "fre"},  {"ell", false, "gre"},  {"nld", false, "dut"},
        {"ron", false, "rum"},  {"slk", false, "slo"},  {"isl", false, "ice"},
        {"fas", false, "per"},  {"mkd", false, "mac"},  {"msa", false, "may"},
        {"mri", false, "mao"},  {"hye", false, "arm"},  {"kat", false, "geo"},
        {"eus", false, "baq"},  {"sqi", false, "alb"},  {"bod", false, "tib"},
        {"mya", false, "bur"},  {"cym", false, "wel"},  {"eng", false, "eng"},
        {"jpn", false, "jpn"},  {"fil", false, "fil"},  {"und", false, "und"},
        {"de-CH", true, "ger"}, {"pt-BR", true, "por"}, {"zh-Hant", true, "chi"},
    };
    TempDir dir;
    WriteFile(dir.file("in.srt"), kSrt);
    const std::string path = dir.file("languages.mkv");
    // Each case becomes a subtitle track of one file, so a single ffmpeg run and a single
    // mkvpropedit run cover the whole table.
    std::vector<std::string> args = {"-i", dir.file("in.srt")};
    std::vector<std::string> ietf = {"/usr/bin/mkvpropedit", "-q", path};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string track = std::to_string(i);
        // Each further "-map 0" adds another track made from the same SRT input. The metadata
        // specifier counts output tracks from 0.
        args.insert(args.end(),
                    {"-map", "0", "-metadata:s:" + track,
                     std::string("language=") + (cases[i].ietf ? "und" : cases[i].set)});
        if (cases[i].ietf) {
            // "track:@N" selects by Matroska track number, which starts at 1 here, so the case at
            // index 24, "de-CH", is edited as track:@25.
            ietf.insert(ietf.end(), {"--edit", "track:@" + std::to_string(i + 1), "--set",
                                     std::string("language-ietf=") + cases[i].set});
        }
    }
    // ffmpeg applies output options to the file named after them, so the path has to come last.
    args.insert(args.end(), {"-c", "copy", path});
    ASSERT_TRUE(Ffmpeg(args));
    // Changes the file in place, so it can only run once ffmpeg has written it and must finish
    // before the report is taken.
    const RunResult edit = test::Run(ietf);
    ASSERT_EQ(edit.exitCode, 0) << edit.out << edit.err;

    const RunResult run = Report(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<ReportSection> text =
        SectionsOfKind(ReadReportLikeConverter(run.out), "text");
    // Tracks and cases are matched by index below, which needs equal counts.
    ASSERT_EQ(text.size(), std::size(cases)) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(LanguageOf(text[i]), cases[i].expected) << cases[i].set;
    }
}

// Codec ids that mediainfo extends in a Matroska file, and ids of another container that must
// stay as they are; the first duration of the general section is what the split step reads.
TEST(MediaReport, CodecIdsOfOtherWrappingsAndContainers) {
    // The MKV case expects the bare id, without the FourCC that mediainfo may append after " / ".
    // In the AVI case the FourCC is itself the codec id and must survive.
    const struct {
        const char* file;
        std::vector<std::string> codec;
        const char* codecId;
    } cases[] = {
        {"fourcc.mkv", {"-c:v", "msmpeg4v2"}, "v_ms/vfw/fourcc"},
        {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}, "xvid"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25:duration=1"};
        // The codec options go between the input and the output path, so that ffmpeg takes them
        // for the encoder and not for reading the source.
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        args.push_back(dir.file(c.file));
        ASSERT_TRUE(Ffmpeg(args));
        const RunResult run = Report(dir.file(c.file));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<ReportSection> sections = ReadReportLikeConverter(run.out);
        const std::vector<ReportSection> general = SectionsOfKind(sections, "general");
        const std::vector<ReportSection> video = SectionsOfKind(sections, "video");
        ASSERT_EQ(general.size(), 1u);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].Value("codec id"), c.codecId);
        EXPECT_NEAR(Milliseconds(general[0].Value("duration")), 1000, 100);
    }
}

}  // namespace
}  // namespace korvane::test
