// The audio chain in whole jobs: DTS carried in PCM or converted, AAC, Vorbis and MP3 turned
// into AC3, a rich AC3 encoded down, each checked in the finished file with ffprobe and ffmpeg:
// codec, bit rate, channels on their speakers, audio in step with the video.

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_support.h"
#include "tests/tools/aften/audio_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// An MKV with H.264 video the player takes and one tone per audio channel (WAV order).
bool MakeSource(const std::string& path, int channels, const std::vector<std::string>& audio) {
    // Builds one sine source per channel, labelled [t0], [t1] and so on, then joins them into [a].
    // For two channels the graph is two sine chains followed by
    // "[t0][t1]join=inputs=2:channel_layout=stereo[a]". The tone's index is the channel's index,
    // which is what the tests later look for. The result is false when ffmpeg fails.
    std::string graph, inputs;
    for (int c = 0; c < channels; ++c) {
        graph += "sine=f=" + std::to_string(int(test::kToneHz[size_t(c)])) +
                 ":d=3:sample_rate=48000[t" + std::to_string(c) + "];";
        inputs += "[t" + std::to_string(c) + "]";
    }
    // The map ties each tone to a named speaker, so the order does not depend on ffmpeg's own
    // matching. Any count other than 6 takes the stereo branch, so callers may pass only 2 or 6.
    graph += channels == 6 ? inputs +
                                 "join=inputs=6:channel_layout=5.1(side):"
                                 "map=0.0-FL|1.0-FR|2.0-FC|3.0-LFE|4.0-SL|5.0-SR[a]"
                           : inputs + "join=inputs=2:channel_layout=stereo[a]";
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=320x240:rate=25:d=3",
                                     "-filter_complex",
                                     graph,
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "[a]",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast"};
    // ffmpeg applies output options to the file named after them, so the audio arguments must come
    // before the path.
    args.insert(args.end(), audio.begin(), audio.end());
    args.push_back(path);
    return test::Ffmpeg(args);
}

std::string Probe(const std::string& path, const std::string& select, const std::string& entry) {
    // Returns the value on the first line: "codec_name=ac3" gives "ac3". Without an equals sign,
    // as when the stream is absent, the result is empty and the caller's comparison fails.
    const std::string out =
        test::Ffprobe({"-select_streams", select, "-show_entries", "stream=" + entry, path});
    const size_t eq = out.find('=');
    return eq == std::string::npos ? "" : out.substr(eq + 1, out.find('\n') - eq - 1);
}

class AudioConversionTest : public ::testing::Test {
  protected:
    // The window is given the temp path before the folder exists; both folders are made in the
    // body, ahead of any job.
    AudioConversionTest() : window_(test::ToolsDir(), dir_.file("temp")) {
        fs::create_directories(dir_.file("temp"));
        fs::create_directories(dir_.file("dest"));
        settings_.tempdir = dir_.file("temp");
        settings_.destdir = dir_.file("dest");
    }
    // Queues one file, runs the queue and returns the job's final status. The source has to be one
    // that doaddfile accepts, because the returned key is dereferenced at once. Settings must be
    // changed before this call.
    std::string convert(const std::string& source) {
        const std::string key = *doaddfile(window_.queue(), source, settings_, false);
        // The column holds only the latest status, so each change is noted as it happens; that is
        // how saw() can find a step that is long over when the job ends.
        window_.queue().setObserver([&](int position, int col) {
            if (col == colStatus) {
                statuses_.push_back(window_.queue().column(position, colStatus));
            }
        });
        window_.runQueue(0);
        return window_.queue().column(key, colStatus);
    }
    bool saw(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    test::TempDir dir_;
    // Must stay below dir_, whose path the constructor passes to it.
    HeadlessWindow window_;
    JobSettings settings_;
    std::vector<std::string> statuses_;
};

// One conversion and what it must give. The name is also the file name and the test's suffix, so
// it has to be unique and made of letters, digits and underscores. The status is one seen on the
// way, not the final one.
struct Case {
    std::string name;
    int channels;
    std::vector<std::string> audio;  // ffmpeg's encoding of the source's audio
    bool nodtsinpcm, usepcm, use448;
    std::string status;  // the conversion's own status
    std::string codec;   // of the output's audio
    int kbps;            // 0: not checked (PCM)
    int outChannels;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AudioCases : public AudioConversionTest, public ::testing::WithParamInterface<Case> {};

// Runs one row of the table through a whole job, then checks the finished file from the outside
// in: stream fields, a clean decode, start times, and last the tone on each speaker.
TEST_P(AudioCases, ConvertsAndKeepsEveryChannelInPlaceAndInStep) {
    const Case& c = GetParam();
    settings_.nodtsinpcm = c.nodtsinpcm;
    settings_.usepcm = c.usepcm;
    settings_.use448 = c.use448;
    const std::string source = dir_.file(c.name + ".mkv");
    ASSERT_TRUE(MakeSource(source, c.channels, c.audio));
    ASSERT_EQ(convert(source), "Completed") << ::testing::PrintToString(statuses_);
    EXPECT_TRUE(saw(c.status)) << ::testing::PrintToString(statuses_);

    const std::string output = dir_.file("dest/" + c.name + ".mpg");
    EXPECT_EQ(Probe(output, "a", "codec_name"), c.codec);
    EXPECT_EQ(Probe(output, "a", "channels"), std::to_string(c.outChannels));
    if (c.kbps > 0) {
        EXPECT_EQ(Probe(output, "a", "bit_rate"), std::to_string(c.kbps * 1000));
    }
    EXPECT_TRUE(test::Ffmpeg({"-xerror", "-i", output, "-f", "null", "-"}));
    // In step: the audio starts within one AC3 frame (32 ms) of the video.
    const double video = std::atof(Probe(output, "v", "start_time").c_str());
    const double audio = std::atof(Probe(output, "a", "start_time").c_str());
    EXPECT_NEAR(audio, video, 0.032);

    // Only dts_patched meets all three conditions. dts_to_lpcm has six output channels and mp3 a
    // stereo source, so both go on to the tone check.
    if (c.codec == "pcm_bluray" && c.outChannels == 2 && c.channels == 6) {
        // DTS carried in PCM: the samples are IEC 61937 bursts a receiver decodes as DTS.
        ASSERT_TRUE(test::Ffmpeg(
            {"-i", output, "-map", "0:a", "-c:a", "pcm_s16le", dir_.file("burst.wav")}));
        EXPECT_EQ(Probe(dir_.file("burst.wav"), "a", "codec_name"), "dts");
        EXPECT_TRUE(test::Ffmpeg({"-i", dir_.file("burst.wav"), "-f", "null", "-"}));
        // The samples here are packed DTS data and not sound, so looking for tones in them would
        // mean nothing.
        return;
    }
    const std::vector<int16_t> samples = test::DecodeToS16(output, c.outChannels);
    ASSERT_FALSE(samples.empty());
    // The candidates are exactly the tones put into the source, so an index found below is also a
    // source channel number.
    const std::vector<double> tones(test::kToneHz.begin(), test::kToneHz.begin() + c.channels);
    for (int ch = 0; ch < c.outChannels; ++ch) {
        const test::Tone tone = test::DominantTone(samples, c.outChannels, ch, tones);
        // If centre and LFE were swapped, channel 2 would report index 3. The share check also
        // catches a channel into which others were mixed.
        EXPECT_EQ(tone.index, ch) << "channel " << ch;
        EXPECT_GT(tone.share, 0.8) << "channel " << ch;
    }
}

// ffmpeg marks its DTS encoder as experimental and refuses to use it without -strict -2.
const std::vector<std::string> kDts = {"-c:a", "dca", "-strict", "-2", "-b:a", "1536k"};

// The three flags are nodtsinpcm, usepcm and use448. DTS is carried as it is with none of them,
// becomes AC3 with the first, and LPCM with the first two. use448 brings six-channel AC3 from 640
// down to 448 kbit/s, and even a source that is AC3 already is then encoded again; the stereo
// Vorbis row gets 384.
INSTANTIATE_TEST_SUITE_P(
    Audio, AudioCases,
    ::testing::Values(
        Case{"dts_patched", 6, kDts, false, false, false, "Patching DTS", "pcm_bluray", 0, 2},
        Case{"dts_to_ac3", 6, kDts, true, false, false, "DTS to AC3", "ac3", 640, 6},
        Case{"dts_to_lpcm", 6, kDts, true, true, false, "DTS to LPCM", "pcm_bluray", 0, 6},
        Case{"aac51",
             6,
             {"-c:a", "aac", "-b:a", "384k"},
             false,
             false,
             false,
             "AAC to AC3",
             "ac3",
             640,
             6},
        Case{"aac51_448",
             6,
             {"-c:a", "aac", "-b:a", "384k"},
             false,
             false,
             true,
             "AAC to AC3",
             "ac3",
             448,
             6},
        Case{"vorbis",
             2,
             {"-c:a", "libvorbis", "-b:a", "160k"},
             false,
             false,
             false,
             "VORBIS to AC3",
             "ac3",
             384,
             2},
        Case{"mp3",
             2,
             {"-c:a", "libmp3lame", "-b:a", "192k"},
             false,
             true,
             false,
             "MPEG/L3 to LPCM",
             "pcm_bluray",
             0,
             2},
        Case{"ac3_640",
             6,
             {"-c:a", "ac3", "-b:a", "640k"},
             false,
             false,
             true,
             "Downsampling AC3",
             "ac3",
             448,
             6}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(AudioConversionTest, AnAc3TrackTheMuxerCannotReadIsEncodedAgain) {
    // E-AC3 data in a track that calls itself AC3: the muxer's listing names it E-AC3, which
    // the muxer does not carry.
    const std::string source = dir_.file("unreadable.mkv");
    ASSERT_TRUE(MakeSource(source, 2, {"-c:a", "eac3", "-b:a", "192k"}));
    // mkvpropedit changes only the track's header, so the E-AC3 data stays as it was under an AC3
    // label.
    const test::RunResult edit = test::Run(
        {"/usr/bin/mkvpropedit", source, "--edit", "track:a1", "--set", "codec-id=A_AC3"});
    ASSERT_EQ(edit.exitCode, 0) << edit.out << edit.err;
    const test::RunResult listing = test::Run({test::ToolPath("tsmuxer"), source});
    // These two checks guard the premise: if the muxer listed the track as AC3, the job would have
    // nothing to repair and the test would prove nothing.
    ASSERT_NE(listing.out.find("Stream ID:   A_EAC3\n"), std::string::npos) << listing.out;
    ASSERT_EQ(listing.out.find("Stream ID:   A_AC3\n"), std::string::npos) << listing.out;

    ASSERT_EQ(convert(source), "Completed") << ::testing::PrintToString(statuses_);
    EXPECT_TRUE(saw("Repairing AC3")) << ::testing::PrintToString(statuses_);
    const std::string output = dir_.file("dest/unreadable.mpg");
    EXPECT_EQ(Probe(output, "a", "codec_name"), "ac3");
    // The repaired track has the bit rate the source was encoded with, not the 384 kbit/s of the
    // stereo Vorbis case.
    EXPECT_EQ(Probe(output, "a", "bit_rate"), "192000");
    const std::vector<int16_t> samples = test::DecodeToS16(output, 2);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(test::DominantTone(samples, 2, ch, {test::kToneHz[0], test::kToneHz[1]}).index,
                  ch);
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

// A tool folder like the real one but without the named tools.
std::string ToolsWithout(const test::TempDir& dir, const std::vector<std::string>& missing) {
    // Links every other tool into a new folder under dir, so dir must outlive the use of the
    // returned path. The links point at the resolved files, which keeps them valid where the tool
    // folder itself holds links.
    const std::string tools = dir.file("tools");
    fs::create_directories(tools);
    for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
        const std::string name = entry.path().filename().string();
        if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
            fs::create_symlink(fs::canonical(entry.path()), tools + "/" + name);
        }
    }
    return tools;
}

// The tool folder is fixed when a window is constructed, so each row builds its own and the
// fixture's window stays unused. The stereo Vorbis source has to be decoded and then encoded,
// which gives each missing tool a step to break.
TEST_F(AudioConversionTest, FailuresEndWithTheirMessagesAndLeaveNothing) {
    const std::string source = dir_.file("film.mkv");
    ASSERT_TRUE(MakeSource(source, 2, {"-c:a", "libvorbis"}));
    struct Failure {
        std::vector<std::string> missing;
        bool usepcm;
        std::string status;
    };
    const Failure failures[] = {
        {{"aften"}, false, "Error converting to AC3"},
        {{"fixpcm"}, true, "Error converting to LPCM"},
        {{"mencoder"}, false, "Error converting to AC3"},  // the decoder cannot run
    };
    for (const Failure& f : failures) {
        // Declared ahead of the window so that the folder outlives it.
        test::TempDir tools;
        HeadlessWindow window(ToolsWithout(tools, f.missing), dir_.file("temp"));
        // The settings are kept from row to row, so the flag is set each time and not only where
        // it is true.
        settings_.usepcm = f.usepcm;
        const std::string key = *doaddfile(window.queue(), source, settings_, false);
        window.runQueue(0);
        EXPECT_EQ(window.queue().column(key, colStatus), f.status) << f.missing[0];
        EXPECT_TRUE(fs::is_empty(dir_.file("temp"))) << f.missing[0];
        EXPECT_TRUE(fs::is_empty(dir_.file("dest"))) << f.missing[0];
    }
}

TEST_F(AudioConversionTest, NoRoomInTheTempFolderEndsTheJob) {
    const std::string small = dir_.file("small");
    fs::create_directories(small);
    // A 64 KiB file system is far below the 241920 bytes the AC3 needs, so the shortage does not
    // depend on the machine's own disk. Mounting fails without the privilege, and the test is then
    // skipped, not failed.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string source = dir_.file("film.mkv");
    ASSERT_TRUE(MakeSource(source, 6, {"-c:a", "aac"}));
    // Only the job's temp folder is moved to the small file system; the source and the destination
    // stay on the normal disk, so the message can name no other place.
    settings_.tempdir = small;
    const std::string status = convert(source);
    // Three seconds of AC3 at 640 kbit/s need 3 x 640 x 126 bytes. What the job had: what is
    // free now, less the page of its work folder's signed lock file.
    EXPECT_EQ(status, "Insufficient Disk Space on Drive " + small + ", You have " +
                          FormatSize(FreeDiskSpace(small) - ::getpagesize()) + " you need " +
                          FormatSize(3.0 * 640 * 126))
        << ::testing::PrintToString(statuses_);
    // Has to come before the unmount, after which the path would show the empty folder underneath
    // whatever the job had left.
    EXPECT_TRUE(fs::is_empty(small));
    ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace korvane
