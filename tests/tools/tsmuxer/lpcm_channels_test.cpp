// Multichannel LPCM: the WAV file's channels (WAV order) land where a Blu-ray LPCM decoder
// expects each speaker (the LFE moves to the end for 5.1), for mono to 5.1.

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "test_support.h"

namespace korvane {
namespace {

using test::Ffmpeg;

// A WAV of one tone per channel, in the channel layout ffmpeg names.
bool MakeToneWav(const std::string& path, int channels, const std::string& layout) {
    std::string graph;
    std::string inputs;
    for (int c = 0; c < channels; ++c) {
        graph += "sine=f=" + std::to_string(int(test::kToneHz[size_t(c)])) + ":d=3[t" +
                 std::to_string(c) + "];";
        inputs += "[t" + std::to_string(c) + "]";
    }
    graph += channels == 1 ? inputs + "anull[o]"
                           : inputs + "join=inputs=" + std::to_string(channels) +
                                 ":channel_layout=" + layout + "[o]";
    return Ffmpeg(
        {"-filter_complex", graph, "-map", "[o]", "-ar", "48000", "-c:a", "pcm_s16le", path});
}

TEST(LpcmChannels, EverySpeakerGetsItsOwnSamplesBack) {
    test::TempDir dir;
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v",
                        "libx264", "-preset", "ultrafast", dir.file("video.mkv")}));
    const std::pair<int, std::string> layouts[] = {{1, "mono"},      {2, "stereo"},
                                                   {3, "3.0"},       {4, "quad(side)"},
                                                   {5, "5.0(side)"}, {6, "5.1(side)"}};
    for (const auto& [channels, layout] : layouts) {
        const std::string wav = dir.file("tones.wav");
        ASSERT_TRUE(MakeToneWav(wav, channels, layout)) << layout;
        test::WriteFile(dir.file("lpcm.meta"),
                        "MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr \r\n"
                        "V_MPEG4/ISO/AVC, \"" +
                            dir.file("video.mkv") +
                            "\", fps=25, level=4.1, insertSEI, contSPS, track=1\r\n"
                            "A_LPCM, \"" +
                            wav + "\"\r\n\r\n");
        const std::string output = dir.file("out.ts");
        const auto run = test::Run({test::ToolPath("tsmuxer"), dir.file("lpcm.meta"), output});
        ASSERT_EQ(run.exitCode, 0) << layout << ": " << run.err;
        const std::string probe = test::Ffprobe(
            {"-select_streams", "a", "-show_entries", "stream=codec_name,channels", output});
        EXPECT_NE(probe.find("codec_name=pcm_bluray"), std::string::npos) << probe;
        EXPECT_NE(probe.find("channels=" + std::to_string(channels)), std::string::npos) << probe;

        // LPCM is lossless: decoded in the decoder's own channel order, the muxed track must
        // give back the WAV's samples exactly, channel for channel.
        ASSERT_TRUE(Ffmpeg({"-i", wav, "-f", "s16le", dir.file("wav.s16")}));
        ASSERT_TRUE(Ffmpeg({"-i", output, "-map", "0:a", "-f", "s16le", dir.file("ts.s16")}));
        const std::string source = test::ReadFile(dir.file("wav.s16"));
        const std::string muxed = test::ReadFile(dir.file("ts.s16"));
        EXPECT_EQ(muxed.size(), source.size()) << layout;
        EXPECT_TRUE(muxed == source) << layout;
    }
}

}  // namespace
}  // namespace korvane
