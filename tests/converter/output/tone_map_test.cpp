// HDR films through the encoder stage: ffmpeg makes a grey and a coloured patch in SDR BT.709,
// the same picture as an HDR film (PQ or HLG, BT.2020, 10-bit HEVC), and the encoder's output
// must show the SDR values again, described as BT.709.

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "converter/output/video_transcode.h"
#include "direct_stage_context.h"
#include "hdr_film.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A mid grey on the left half, a brick red on the right, 320x240.
const std::string kPicture =
    "color=c=0x808080:size=320x240:rate=25:duration=1.2,format=yuv420p,"
    "drawbox=x=160:y=0:w=160:h=240:color=0xB04030:t=fill";

struct Yuv {
    double y = 0, u = 0, v = 0;
};

// The mean Y, U and V of a 60x60 square at (x, y) of the picture at 0.5 s, read by ffmpeg.
Yuv PatchAt(const std::string& file, int x, int y, const std::string& scratch) {
    const std::string raw = scratch + ".yuv";
    // The 13th picture: a raw H.264 stream has no times to seek by.
    if (!test::Ffmpeg(
            {"-i", file, "-frames:v", "1", "-vf",
             "select=eq(n\\,12),crop=60:60:" + std::to_string(x) + ":" + std::to_string(y), "-f",
             "rawvideo", "-pix_fmt", "yuv444p", raw})) {
        return {};
    }
    const std::string bytes = test::ReadFile(raw);
    if (bytes.size() != 3u * 60 * 60) {
        ADD_FAILURE() << file << ": " << bytes.size() << " bytes";
        return {};
    }
    double sums[3] = {0, 0, 0};
    for (size_t i = 0; i < bytes.size(); ++i) {
        sums[i / 3600] += static_cast<unsigned char>(bytes[i]);
    }
    return {sums[0] / 3600, sums[1] / 3600, sums[2] / 3600};
}

class Media {
  public:
    static Media& Get() {
        static Media media;
        return media;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    Yuv grey, red;  // the SDR picture's own values

  private:
    Media() {
        // The SDR picture graded into PQ, into HLG, and into BT.2020 colours without HDR (only
        // the primaries change).
        for (const auto& [name, transfer] :
             {std::pair{"pq.mkv", "smpte2084"}, std::pair{"hlg.mkv", "arib-std-b67"},
              std::pair{"sdr2020.mkv", "bt709"}}) {
            make(name, {"-f", "lavfi", "-i", kPicture + test::HdrGrading(transfer)},
                 test::HdrEncoding(transfer));
        }
        make("sdr.mkv", {"-f", "lavfi", "-i", kPicture}, {"-c:v", "ffv1"});
        grey = PatchAt(path("sdr.mkv"), 50, 90, path("sdrgrey"));
        red = PatchAt(path("sdr.mkv"), 210, 90, path("sdrred"));
    }
    // Each film with an AC3 tone beside its picture.
    void make(const std::string& name, std::vector<std::string> args,
              const std::vector<std::string>& codec) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=1.2", "-c:a", "ac3"});
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(dir_.file(name));
        if (!test::Ffmpeg(args)) {
            ADD_FAILURE() << "ffmpeg could not make " << name;
        }
    }
    test::TempDir dir_;
};

class ToneMapTest : public ::testing::Test {
  protected:
    VideoTranscodeInput input(const std::string& codec, const std::string& media,
                              const std::string& transfer) {
        VideoTranscodeInput in;
        in.mencoder = test::ToolPath("mencoder");
        in.ffmpeg = "/usr/bin/ffmpeg";
        in.workdir = dir_.path();
        in.fileprefix = "job";
        in.source = Media::Get().path(media);
        in.destfilename = dir_.file("out/film.mpg");
        in.muxfileext = "mpg";
        in.outputext = "Automatic";
        in.settings.codec = codec;
        in.settings.framerate = "25.000";
        in.settings.vbitrate = 8000;
        in.settings.to420 = true;
        in.settings.tonemap = true;
        in.settings.tonemapfrom = transfer;
        in.settings.vwidth = 320;
        in.settings.vheight = 240;
        in.threads = 2;
        in.audiotype = "ac3";
        return in;
    }
    test::TempDir dir_;
    test::DirectStageContext context_{dir_.file("job.dos.txt")};
};

// Within 4 % of the 8-bit range.
void ExpectNear(const Yuv& got, const Yuv& want, const std::string& what) {
    EXPECT_NEAR(got.y, want.y, 10) << what << ": Y";
    EXPECT_NEAR(got.u, want.u, 10) << what << ": U";
    EXPECT_NEAR(got.v, want.v, 10) << what << ": V";
}

TEST_F(ToneMapTest, HdrFilmsShowTheirSdrColoursDescribedAsBt709) {
    const Media& media = Media::Get();
    ASSERT_GT(media.grey.y, 100);  // the reference itself is sane
    struct Case {
        const char* codec;
        const char* source;
        const char* transfer;
    };
    const Case cases[] = {
        {"x264", "pq.mkv", "smpte2084"},  {"x264", "hlg.mkv", "arib-std-b67"},
        {"x264", "sdr2020.mkv", "bt709"}, {"MPEG-2", "pq.mkv", "smpte2084"},
        {"XviD", "pq.mkv", "smpte2084"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.codec) + " from " + c.source;
        const VideoTranscodeResult r =
            TranscodeVideo(context_, input(c.codec, c.source, c.transfer));
        ASSERT_EQ(r.status, StageStatus::Done) << what << ": " << r.reason;
        ASSERT_FALSE(r.decoder.empty()) << what << ": no tone-mapping decoder ran";
        EXPECT_EQ(test::Ffprobe({"-select_streams", "v", "-show_entries",
                                 "stream=pix_fmt,width,height", r.encoded}),
                  "width=320\nheight=240\npix_fmt=yuv420p\n")
            << what;
        if (std::string(c.codec) == "x264") {
            EXPECT_EQ(
                test::Ffprobe({"-select_streams", "v", "-show_entries",
                               "stream=color_space,color_transfer,color_primaries", r.encoded}),
                "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n")
                << what;
        }
        ExpectNear(PatchAt(r.encoded, 50, 90, dir_.file("grey")), media.grey, what + " grey");
        ExpectNear(PatchAt(r.encoded, 210, 90, dir_.file("red")), media.red, what + " red");
        EXPECT_TRUE(test::Ffmpeg({"-xerror", "-i", r.encoded, "-f", "null", "-"})) << what;
    }
}

TEST_F(ToneMapTest, ScaledOnTheWayAndCutWhereTheEncoderWouldStop) {
    VideoTranscodeInput in = input("x264", "pq.mkv", "smpte2084");
    in.settings.scaled = true;
    in.settings.vwidth = 160;
    in.settings.vheight = 120;
    in.mendpos = " -endpos 00:00:00.600";
    const VideoTranscodeResult r = TranscodeVideo(context_, in);
    ASSERT_EQ(r.status, StageStatus::Done) << r.reason;
    EXPECT_EQ(test::Ffprobe({"-count_frames", "-select_streams", "v", "-show_entries",
                             "stream=width,height,nb_read_frames", r.encoded}),
              "width=160\nheight=120\nnb_read_frames=15\n");
}

TEST_F(ToneMapTest, TheXvidFilmKeepsTheSourcesAudio) {
    // The pictures come through the pipe; the AC3 still comes from the source.
    const VideoTranscodeResult r = TranscodeVideo(context_, input("XviD", "pq.mkv", "smpte2084"));
    ASSERT_EQ(r.status, StageStatus::Done) << r.reason;
    EXPECT_EQ(test::Ffprobe({"-show_entries", "stream=codec_name", r.encoded}),
              "codec_name=mpeg4\ncodec_name=ac3\n");
}

TEST_F(ToneMapTest, ADecoderThatFailsOrDiesFailsTheStepAndLeavesNothing) {
    struct Case {
        const char* name;
        std::string ffmpeg;  // "" : the real one, killed once it runs
    };
    const std::string quits = dir_.file("quits");
    // Writes the start of a good stream, then fails: the encoder alone would take it whole.
    test::WriteFile(quits,
                    "#!/bin/sh\n/usr/bin/ffmpeg -nostdin -loglevel quiet -f lavfi -i "
                    "color=size=320x240:rate=25:duration=0.4 -pix_fmt yuv420p -f yuv4mpegpipe -"
                    "\nexit 1\n");
    fs::permissions(quits, fs::perms::owner_all);
    const Case cases[] = {
        {"a decoder that exits 1 after some pictures", quits},
        {"a decoder killed by a signal", ""},
        {"a missing decoder", dir_.file("no-ffmpeg")},
    };
    for (const Case& c : cases) {
        VideoTranscodeInput in = input("x264", "pq.mkv", "smpte2084");
        if (!c.ffmpeg.empty()) {
            in.ffmpeg = c.ffmpeg;
            context_.onstart = nullptr;
        } else {
            context_.onstart = [](pid_t pid) {
                ::usleep(200000);
                ::kill(pid, SIGKILL);
            };
        }
        const VideoTranscodeResult r = TranscodeVideo(context_, in);
        EXPECT_EQ(r.status, StageStatus::Failed) << c.name;
        EXPECT_EQ(r.failure, "Error Transcoding video") << c.name;
        EXPECT_FALSE(r.reason.empty()) << c.name;
        EXPECT_FALSE(fs::exists(r.encoded)) << c.name;
    }
    context_.onstart = nullptr;
}

}  // namespace
}  // namespace korvane
