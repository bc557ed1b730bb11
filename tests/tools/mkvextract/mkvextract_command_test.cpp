// The adapter against Debian's mkvextract on an MKV that ffmpeg makes here, with the track
// numbers taken from the media report as the converter takes them.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "report_reading.h"
#include "test_support.h"

namespace korvane::test {
namespace {

constexpr const char* kSrt =
    "1\n00:00:00,500 --> 00:00:01,200\nHallo Welt\n\n"
    "2\n00:00:01,300 --> 00:00:01,900\nZweite Zeile\n\n";
constexpr const char* kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.40,0:00:01.10,Default,,0,0,0,,Bonjour, {\\i1}le monde{\\i0}\n"
    "Dialogue: 0,0:00:01.20,0:00:01.80,Default,,0,0,0,,Au revoir\n";
// mkvextract starts both text formats with a UTF-8 byte-order mark.
constexpr const char* kBom = "\xEF\xBB\xBF";

// The progress bar's reading of the run log: the text before its last byte, without NULs and
// outer blanks, must end in one to three digits and "%"; -1 when it does not.
int ProgressShown(std::string log) {
    if (log.empty()) {
        return -1;
    }
    log.pop_back();
    std::erase(log, '\0');
    log.erase(0, log.find_first_not_of(' '));
    log.erase(log.find_last_not_of(' ') + 1);
    if (log.empty() || log.back() != '%') {
        return -1;
    }
    size_t digits = 0;
    while (digits < log.size() - 1 &&
           std::isdigit(static_cast<unsigned char>(log[log.size() - 2 - digits]))) {
        ++digits;
    }
    return digits >= 1 && digits <= 3 ? std::stoi(log.substr(log.size() - 1 - digits, digits)) : -1;
}

// Video, audio, then an SRT and an ASS track, so that track numbers and mkvextract's ids differ.
struct SubtitledFile {
    TempDir dir;
    std::string path = dir.file("film with spaces $x.mkv");
    bool made = false;
    std::string srtNumber, assNumber;  // the "ID" of each text track in the media report

    SubtitledFile() {
        WriteFile(dir.file("in.srt"), kSrt);
        WriteFile(dir.file("in.ass"), kAss);
        // PCM audio has no encoder delay, so ffmpeg keeps the subtitle times as written.
        // clang-format off
        made = Ffmpeg({
            "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2",
            "-f", "lavfi", "-i", "sine=duration=2",
            "-i", dir.file("in.srt"), "-i", dir.file("in.ass"),
            "-map", "0", "-map", "1", "-map", "2", "-map", "3",
            "-c:v", "libx264", "-c:a", "pcm_s16le", "-c:s", "copy", path});
        // clang-format on
        if (!made) {
            return;
        }
        const RunResult report = Run({ToolPath("mediainfo"), "-f", path});
        for (const ReportSection& text :
             SectionsOfKind(ReadReportLikeConverter(report.out), "text")) {
            (text.Value("codec id") == "s_text/ass" ? assNumber : srtNumber) = text.Value("id");
        }
        made = !srtNumber.empty() && !assNumber.empty();
    }
};

const SubtitledFile& Subtitled() {
    static const SubtitledFile file;
    return file;
}

RunResult Extract(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ToolPath("mkvextract")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

TEST(Mkvextract, WritesTheTrackWithTheReportedNumber) {
    ASSERT_TRUE(Subtitled().made);
    const struct {
        std::string number;
        const char* extension;
        std::string content;
    } cases[] = {
        {Subtitled().srtNumber, ".srt", std::string(kBom) + kSrt},
        {Subtitled().assNumber, ".ass", std::string(kBom) + kAss},
    };
    TempDir out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string target = out.file(std::string("job") + c.extension);
        const RunResult run = Extract({"tracks", Subtitled().path, c.number + ":" + target});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(ReadFile(target), c.content);
        // The run log is standard output; its end is what the progress bar shows.
        EXPECT_EQ(ProgressShown(run.out), 100) << run.out;
    }
}

TEST(Mkvextract, SeveralTracksInOneRunAndSourceNamesLikeOptions) {
    ASSERT_TRUE(Subtitled().made);
    TempDir work;
    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(::chdir(work.path().c_str()), 0);
    // mkvtoolnix reads "@name" as a file of options and "-name" as an option.
    for (const std::string source : {"@film.mkv", "-film.mkv", "plain.mkv"}) {
        SCOPED_TRACE(source);
        std::filesystem::copy_file(Subtitled().path, source);
        const RunResult run = Extract({"tracks", source, Subtitled().srtNumber + ":out.srt",
                                       Subtitled().assNumber + ":out.ass"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(ReadFile("out.srt"), std::string(kBom) + kSrt);
        EXPECT_EQ(ReadFile("out.ass"), std::string(kBom) + kAss);
        std::filesystem::remove("out.srt");
        std::filesystem::remove("out.ass");
    }
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST(Mkvextract, BadArgumentsGiveAMessageAndNoFile) {
    ASSERT_TRUE(Subtitled().made);
    TempDir out;
    const std::string source = Subtitled().path;
    const std::string good = Subtitled().srtNumber + ":" + out.file("good.srt");
    const std::string bad = out.file("bad.srt");
    WriteFile(out.file("plain.srt"), kSrt);
    const struct {
        std::vector<std::string> args;
        const char* message;  // part of what standard error says
    } cases[] = {
        {{}, "usage"},
        {{"tracks"}, "usage"},
        {{"tracks", source}, "usage"},
        {{"extract", source, "3:" + bad}, "usage"},
        {{"tracks", source, "x:" + bad}, "x:"},
        {{"tracks", source, "3"}, "\"3\""},
        {{"tracks", source, "3:"}, "\"3:\""},
        {{"tracks", source, "-3:" + bad}, "-3:"},
        {{"tracks", source, ":" + bad}, "not a track number"},
        {{"tracks", out.file("missing.mkv"), "1:" + bad}, "missing.mkv"},
        {{"tracks", out.path(), "1:" + bad}, "not a file"},
        {{"tracks", out.file("plain.srt"), "1:" + bad}, "not a Matroska file"},
        {{"tracks", source, "99:" + bad}, "no track number 99"},
        {{"tracks", source, "0:" + bad}, "no track number 0"},
        // Nothing is extracted when one number is wrong.
        {{"tracks", source, good, "99:" + bad}, "no track number 99"},
    };
    for (const auto& c : cases) {
        const RunResult run = Extract(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(bad));
        EXPECT_FALSE(std::filesystem::exists(out.file("good.srt")));
    }
}

TEST(Mkvextract, HelpDescribesTheOneFormItTakes) {
    const RunResult run = Extract({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("tracks SOURCE NUMBER:OUTPUT"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace korvane::test
