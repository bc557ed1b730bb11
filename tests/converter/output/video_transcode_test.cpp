// The encoder stage with the real encoder of the tool folder on media made by ffmpeg; results
// read back with ffprobe and decoded with ffmpeg.

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/output/subtitle_render_options.h"
#include "converter/output/video_transcode.h"
#include "direct_stage_context.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Checks which file name the encoder may write to, then runs whole TranscodeVideo calls and
// inspects what they leave on disk. The source media come from one Media object that is built on
// first use and shared, while each fixture test has its own temp folder and stage context. A test
// takes the ready record from input(), changes the fields it is about, runs the stage, and
// compares status, names and the probed or decoded file. The burn-in test compares raw gray frames
// instead, with and without subtitles.
TEST(EncoderOutput, NeverTheSourceOrTheOutput) {
    test::TempDir dir;
    const std::string d = dir.path();
    // The file already exists in the temp folder, yet the first row still expects this name: a
    // name is avoided for being the source or the output, not for being present.
    test::WriteFile(d + "/film.mpg", "the user's file");
    struct Case {
        std::string source, dest, expected;
    };
    // In the last row film.mpg is the source and film.video.mpg the output, so the numbered
    // film.video1.mpg is next. The "/./" row shows that a different spelling of the same path
    // counts as the same file.
    const Case cases[] = {
        {"/src/film.mkv", "/out/film.mpg", d + "/film.mpg"},
        // temp folder = destination folder
        {"/src/film.mkv", d + "/film.mpg", d + "/film.video.mpg"},
        {"/src/film.mkv", d + "/./film.mpg", d + "/film.video.mpg"},
        // temp folder = source folder, a source with the encoder's extension
        {d + "/film.mpg", "/out/film.mpg", d + "/film.video.mpg"},
        // both at once, and the first other name taken too
        {d + "/film.mpg", d + "/film.video.mpg", d + "/film.video1.mpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncoderOutputPath(d, "film", ".mpg", c.source, c.dest), c.expected) << c.dest;
    }
    // A link in the temp folder naming the output is the output too.
    fs::create_symlink(d + "/film.mpg", d + "/link.mpg");
    EXPECT_EQ(EncoderOutputPath(d, "link", ".mpg", "/s.mkv", d + "/film.mpg"),
              d + "/link.video.mpg");
}

// Media made once for the suite.
class Media {
  public:
    // The function-local static is built on the first call, so ffmpeg runs once however many tests
    // ask for media.
    static Media& Get() {
        static Media media;
        return media;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

  private:
    // sixrefs.mkv asks for six reference frames, so refs=1 in a result shows a new encode and not
    // a copied stream; its AC3 track is what the XviD case looks for.
    Media() {
        // A still picture, so that anything a subtitle changes stands out of the coding noise.
        make("sixrefs.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
                             "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset",
                             "ultrafast", "-refs", "6", "-c:a", "ac3"});
        make("still720.mkv",
             {"-f", "lavfi", "-i", "color=c=0x404040:size=1280x720:rate=25:duration=1.2", "-c:v",
              "libx264", "-preset", "ultrafast", "-qp", "10"});
        // The byte order mark is a literal of its own because a hex escape takes every hex digit
        // after it, and would swallow the cue number 1. The cue lasts until 1.1 s, which covers
        // the frame taken at 0.5 s.
        test::WriteFile(path("sub.srt"),
                        "\xEF\xBB\xBF"
                        "1\r\n00:00:00,000 --> 00:00:01,100\r\nBurnt in text\r\n\r\n");
    }
    // The output path goes last, as ffmpeg expects. A failure is recorded without stopping, so the
    // tests that need the file fail on their own as well.
    void make(const std::string& name, std::vector<std::string> args) {
        args.push_back(dir_.file(name));
        if (!test::Ffmpeg(args)) {
            ADD_FAILURE() << "ffmpeg could not make " << name;
        }
    }
    test::TempDir dir_;
};

class VideoTranscodeTest : public ::testing::Test {
  protected:
    VideoTranscodeInput input(const std::string& codec, const std::string& media) {
        VideoTranscodeInput in;
        in.mencoder = test::ToolPath("mencoder");
        in.workdir = dir_.path();
        in.fileprefix = "job";
        in.source = Media::Get().path(media);
        in.destfilename = dir_.file("out/film.mpg");
        in.muxfileext = "mpg";
        in.outputext = "Automatic";
        in.settings.codec = codec;
        in.settings.framerate = "25.000";
        in.settings.vbitrate = 2000;
        in.threads = 2;
        in.audiotype = "ac3";
        in.audioid = 0;
        return in;
    }
    // Results are compared as whole strings, so an expected text must list the fields in the order
    // ffprobe prints them, not in the order of the request.
    std::string probe(const std::string& file, const std::string& entries) {
        return test::Ffprobe({"-select_streams", "v", "-show_entries", entries, file});
    }
    test::TempDir dir_;
    // Has to stay below dir_: members are initialised in declaration order and this one uses the
    // folder's path.
    test::DirectStageContext context_{dir_.file("job.dos.txt")};
};

// The context is shared by all rows, hence the looks at the last status and last monitor only.
// Both x264 rows write job.h264, so the second run also has to cope with the first one's file.
TEST_F(VideoTranscodeTest, EachCodecWritesWhatThePlayerTakes) {
    struct Case {
        const char* codec;
        const char* suffix;
        const char* stream;
    };
    const Case cases[] = {
        {"x264", ".h264", "codec_name=h264\nprofile=High\nlevel=41\nrefs=1\n"},
        {"x264 High Bitrate", ".h264", "codec_name=h264\nprofile=High\nlevel=41\nrefs=1\n"},
        {"MPEG-2", ".mpg", "codec_name=mpeg2video\n"},
        {"XviD", ".mux.avi", "codec_name=mpeg4\ncodec_tag_string=XVID\n"},
    };
    for (const Case& c : cases) {
        const VideoTranscodeResult r = TranscodeVideo(context_, input(c.codec, "sixrefs.mkv"));
        ASSERT_EQ(r.status, StageStatus::Done) << c.codec;
        EXPECT_EQ(r.encoded, dir_.file(std::string("job") + c.suffix));
        EXPECT_EQ(context_.statuses.back(), "Transcoding Video");
        EXPECT_EQ(context_.started.back(), Monitor::meprogress);
        const std::string entries =
            std::string(c.codec) == "XviD"     ? "stream=codec_name,codec_tag_string"
            : std::string(c.codec) == "MPEG-2" ? "stream=codec_name"
                                               : "stream=codec_name,profile,level,refs";
        EXPECT_EQ(probe(r.encoded, entries), c.stream) << c.codec;
        // Decoding to the null muxer reads the whole file, and -xerror turns a decoding error into
        // a failed run.
        EXPECT_TRUE(test::Ffmpeg({"-xerror", "-i", r.encoded, "-f", "null", "-"})) << c.codec;
        EXPECT_FALSE(r.warning);
    }
    // The XviD AVI carries the source's AC3 beside the picture, and its output became ".avi".
    const VideoTranscodeResult xvid = TranscodeVideo(context_, input("XviD", "sixrefs.mkv"));
    EXPECT_EQ(
        test::Ffprobe({"-select_streams", "a", "-show_entries", "stream=codec_name", xvid.encoded}),
        "codec_name=ac3\n");
    EXPECT_EQ(xvid.destfilename, dir_.file("out/film.avi"));
    EXPECT_EQ(xvid.muxfileext, "avi");
}

// /bin/true exits with 0 and writes nothing. With exit codes trusted, only the missing file can
// make this run fail.
TEST_F(VideoTranscodeTest, AnEncoderThatWritesNothingFailsAndLeavesNothing) {
    VideoTranscodeInput in = input("MPEG-2", "sixrefs.mkv");
    in.mencoder = "/bin/true";
    in.useretval = true;
    const VideoTranscodeResult r = TranscodeVideo(context_, in);
    EXPECT_EQ(r.status, StageStatus::Failed);
    EXPECT_EQ(r.failure, "Error Transcoding video");
    EXPECT_FALSE(fs::exists(r.encoded));

    // A nonzero exit with a good file is a warning, and only when exit codes are trusted.
    const std::string tool = dir_.file("exits3");
    // The script drops arguments until -o is in front, which leaves the output path in $2, writes
    // a few bytes there and exits with 3.
    test::WriteFile(tool,
                    "#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\necho x > \"$2\"\nexit 3\n");
    fs::permissions(tool, fs::perms::owner_all);
    in.mencoder = tool;
    for (bool trusted : {false, true}) {
        in.useretval = trusted;
        const VideoTranscodeResult warned = TranscodeVideo(context_, in);
        EXPECT_EQ(warned.status, StageStatus::Done);
        EXPECT_EQ(warned.warning, trusted);
    }
}

TEST_F(VideoTranscodeTest, StopKillsTheEncoderAndRemovesItsFile) {
    context_.onstart = [&](pid_t pid) {
        // Let it write a little, then stop as the Stop button does.
        for (int i = 0; i < 100 && BigFileSize(dir_.file("job.h264")) == 0; ++i) {
            ::usleep(20000);
        }
        // The flag is set before the kill, so that the stage already knows of the stop when it
        // sees the encoder die and does not take it for a failure.
        context_.stop = true;
        ::kill(pid, SIGKILL);
    };
    const VideoTranscodeResult r = TranscodeVideo(context_, input("x264", "sixrefs.mkv"));
    EXPECT_EQ(r.status, StageStatus::Stopped);
    EXPECT_FALSE(fs::exists(dir_.file("job.h264")));
}

// Rows of a gray frame where a run with subtitles differs from one without: the first and the
// last such row, or {-1, -1}.
std::pair<int, int> ChangedRows(const std::string& with, const std::string& without, int width) {
    // The frames hold one byte per pixel, so byte 800000 of a 1280 wide frame lies in row 625. The
    // casts matter where char is signed: 127 and 128 would otherwise be 255 apart. Differences up
    // to 48 pass as coding noise.
    int first = -1;
    int last = -1;
    for (size_t i = 0; i < with.size() && i < without.size(); ++i) {
        if (std::abs(static_cast<unsigned char>(with[i]) - static_cast<unsigned char>(without[i])) >
            48) {
            const int row = static_cast<int>(i) / width;
            first = first < 0 ? row : first;
            last = row;
        }
    }
    return {first, last};
}

TEST_F(VideoTranscodeTest, BurntInTextSitsLowAndMovesUpAndGrowsWithTheOptions) {
    const auto frame = [&](const std::vector<std::string>& subtitles, const std::string& name) {
        VideoTranscodeInput in = input("MPEG-2", "still720.mkv");
        // A high bit rate keeps the coding noise low, so that what ChangedRows finds is the text.
        in.settings.vbitrate = 20000;
        in.subtitleoptions = subtitles;
        const VideoTranscodeResult r = TranscodeVideo(context_, in);
        EXPECT_EQ(r.status, StageStatus::Done);
        const std::string gray = dir_.file(name + ".gray");
        EXPECT_TRUE(test::Ffmpeg({"-i", r.encoded, "-ss", "0.5", "-frames:v", "1", "-f", "rawvideo",
                                  "-pix_fmt", "gray", gray}));
        return test::ReadFile(gray);
    };
    BurnInInput burn;
    burn.fontfamily = SubtitleFontFamily("ENG");
    burn.encodingoption = "-utf8";
    burn.srtfile = Media::Get().path("sub.srt");
    burn.vheight = 720;
    const std::string plain = frame({}, "plain");
    // One gray byte per pixel makes 921600 bytes; any other size would make the row numbers below
    // meaningless.
    ASSERT_EQ(plain.size(), 1280u * 720u);

    const auto [top, bottom] = ChangedRows(frame(BurnInOptions(burn), "sub"), plain, 1280);
    ASSERT_GE(top, 0) << "no text on the picture";
    EXPECT_GT(top, 720 * 3 / 4);  // only the lower part of the picture
    burn.overscan = true;
    const auto [otop, obottom] = ChangedRows(frame(BurnInOptions(burn), "over"), plain, 1280);
    EXPECT_LT(obottom, bottom - 30) << "overscan moves the text up";
    EXPECT_GT(otop, 720 / 2);
    // Switched back so that the large text differs from the first run in one option only.
    burn.overscan = false;
    burn.largesubs = true;
    const auto [ltop, lbottom] = ChangedRows(frame(BurnInOptions(burn), "large"), plain, 1280);
    // Compares heights, not positions: text 40 rows high must grow to more than 50.
    EXPECT_GT(lbottom - ltop, (bottom - top) * 5 / 4) << "large text is taller";
}

}  // namespace
}  // namespace korvane
