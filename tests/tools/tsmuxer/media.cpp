/*
 * Makes test media with ffmpeg on first request, keeps them beside the test binaries, and wraps
 * runs of the muxer and ffprobe. Media returns an existing file at once; otherwise it takes the
 * arguments from Recipe, which may call Media again for the file it copies from. Files are found
 * by name alone, so a changed recipe takes effect only once the old file is gone. Mux turns stream
 * lines into a description and runs the tool on it, and the two probe functions read single values
 * back from a file.
 */
#include "media.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

namespace tsmuxer_test {

using korvane::test::Ffmpeg;
using korvane::test::TestBinDir;

namespace {

// Creating a directory that already exists is not an error, so each caller can ask for the path
// without checking first.
std::string MediaDir() {
    const std::string dir = TestBinDir() + "/tsmuxer-media";
    std::filesystem::create_directories(dir);
    return dir;
}

// A key picture at least every 24 pictures: the header tests count on three IDR pictures in the 72
// pictures of a three-second file.
const std::vector<std::string> kH264 = {"-pix_fmt", "yuv420p", "-c:v", "libx264",
                                        "-g",       "24",      "-bf",  "3"};
// This source and kSine never end by themselves, so a recipe that uses them has to set a length
// with -t.
const std::vector<std::string> kTestSrc = {"-f", "lavfi", "-i",
                                           "testsrc=size=320x240:rate=24000/1001"};
const std::vector<std::string> kSine = {"-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=48000"};

// Keeps the order of the parts, which matters to ffmpeg: options apply to the next input or output
// named after them.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// ffmpeg arguments (without the output path) of each medium.
std::vector<std::string> Recipe(const std::string& name) {
    if (name == "h264_ac3.mkv") {
        return Join(
            {kTestSrc, kSine, {"-t", "3"}, kH264, {"-c:a", "ac3", "-ac", "2", "-b:a", "192k"}});
    }
    if (name == "h264_dts.mkv") {
        // ffmpeg marks its DTS encoder as experimental and refuses to use it without "-strict -2".
        return Join(
            {kTestSrc, kSine, {"-t", "3"}, kH264, {"-c:a", "dca", "-strict", "-2", "-ac", "2"}});
    }
    if (name == "h264_ac3.ts") {
        // The inner call makes the Matroska file first if needed. Copying keeps the coded frames
        // the same in each container. A recipe must not lead back to itself through Media, or the
        // calls would never end.
        return {"-i", Media("h264_ac3.mkv"), "-c", "copy", "-f", "mpegts"};
    }
    if (name == "h264_ac3.m2ts") {
        // Still the mpegts muxer, but in the mode that puts four extra bytes in front of each
        // 188-byte packet, giving 192.
        return {"-i",     Media("h264_ac3.mkv"), "-c", "copy", "-f",
                "mpegts", "-mpegts_m2ts_mode",   "1"};
    }
    if (name == "video.h264") {
        // Matroska stores H.264 NAL units with length prefixes, while a raw stream needs start
        // codes, so the filter converts them.
        return {"-i",     Media("h264_ac3.mkv"), "-an", "-c:v", "copy",
                "-bsf:v", "h264_mp4toannexb",    "-f",  "h264"};
    }
    if (name == "audio.ac3") {
        return {"-i", Media("h264_ac3.mkv"), "-vn", "-c:a", "copy", "-f", "ac3"};
    }
    if (name == "audio.dts") {
        return Join({kSine, {"-t", "3", "-ac", "2", "-c:a", "dca", "-strict", "-2", "-f", "dts"}});
    }
    if (name == "audio.wav") {
        return Join({kSine, {"-t", "3", "-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}});
    }
    if (name == "mpeg2_ac3.mpg") {
        return Join({{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"},
                     kSine,
                     {"-t", "3", "-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-c:a", "ac3", "-f",
                      "vob"}});
    }
    if (name == "extra.mkv") {
        const std::string srt = MediaDir() + "/extra.srt";
        korvane::test::WriteFile(srt, "1\r\n00:00:00,500 --> 00:00:02,000\r\nHello\r\n\r\n");
        // The inputs are numbered in the order given: picture 0, tone 1, subtitles 2. The -map
        // options put them in the file in that order, which gives the track numbers 1 to 3 that
        // the listing test expects.
        return Join({kTestSrc,
                     kSine,
                     {"-i", srt, "-t", "3", "-map", "0", "-map", "1", "-map", "2"},
                     kH264,
                     {"-c:a", "libvorbis", "-c:s", "srt", "-metadata:s:a:0", "language=ger"}});
    }
    if (name == "split_source.mkv") {
        // About 3 MB of video, 3 Mbit/s for 8 s, with a key picture at least once a second (25
        // pictures at 25 per second).
        return Join({{"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25"},
                     kSine,
                     {"-t", "8", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-b:v", "3M", "-g", "25",
                      "-c:a", "ac3"}});
    }
    // Disc-tree media: FFmpeg reads a tree's title only from 180 s on, so these last 185 s, at a
    // tiny picture size to stay quick.
    if (name == "bd_ac3.mkv") {
        return Join(
            {{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24000/1001"},
             kSine,
             {"-t", "185", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g",
              "24", "-bf", "2", "-c:a", "ac3", "-b:a", "64k", "-metadata:s:a:0", "language=ger"}});
    }
    if (name == "bd_two_audio.mkv") {
        // Everything is copied except the second audio stream: the options ending in a:1 override
        // "-c copy" for it, counting audio streams from 0. The 880 Hz tone is encoded as
        // six-channel AC3, apart from the 440 Hz track in bd_ac3.mkv.
        return {"-i",
                Media("bd_ac3.mkv"),
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=880:sample_rate=48000:duration=185",
                "-map",
                "0",
                "-map",
                "1",
                "-c",
                "copy",
                "-c:a:1",
                "ac3",
                "-ac:a:1",
                "6",
                "-b:a:1",
                "192k",
                "-metadata:s:a:1",
                "language=eng"};
    }
    if (name == "bd_text.mkv") {
        // Latin, Cyrillic and Chinese cues, one of them across the clips' cuts.
        const std::string srt = MediaDir() + "/bd_text.srt";
        korvane::test::WriteFile(srt,
                                 "1\r\n00:00:01,000 --> 00:00:03,000\r\nHello, world\r\n\r\n"
                                 "2\r\n00:01:05,000 --> 00:01:15,000\r\nПривет, мир\r\n\r\n"
                                 "3\r\n00:02:30,000 --> 00:02:32,500\r\n你好，世界\r\n\r\n");
        // Picture and sound are copied from bd_ac3.mkv; the later "-c:s srt" overrides the copy
        // for the subtitles.
        return {"-i",
                Media("bd_ac3.mkv"),
                "-i",
                srt,
                "-map",
                "0",
                "-map",
                "1",
                "-c",
                "copy",
                "-c:s",
                "srt",
                "-metadata:s:s:0",
                "language=rus"};
    }
    if (name == "bd_lpcm.wav") {
        return Join({kSine, {"-t", "185", "-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}});
    }
    // A misspelt name ends here, before ffmpeg is started.
    throw std::invalid_argument("no recipe for " + name);
}

}  // namespace

std::string Media(const std::string& name) {
    const std::string path = MediaDir() + "/" + name;
    // Existence is enough to trust the file as complete, because the final name appears only
    // through the rename below.
    if (std::filesystem::exists(path)) {
        return path;
    }
    // Made under a private name and renamed, so that tests running side by side never see half a
    // file.
    std::vector<std::string> args = Recipe(name);
    // The process id keeps parallel makers apart. The extension is repeated at the end, as in
    // "h264_ac3.mkv.part123.mkv", because ffmpeg picks the container from it when a recipe has no
    // -f.
    const std::string temp = path + ".part" + std::to_string(::getpid()) +
                             std::filesystem::path(name).extension().string();
    args.push_back(temp);
    if (!Ffmpeg(args)) {
        throw std::runtime_error("cannot make " + name);
    }
    // Both names are in one directory, so the rename replaces the target in one step. If two
    // processes made the same medium, the later one simply takes over the name.
    std::filesystem::rename(temp, path);
    return path;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

korvane::test::RunResult Mux(const korvane::test::TempDir& dir,
                             const std::vector<std::string>& streamLines, const std::string& output,
                             const std::string& extraOptions) {
    std::string text =
        "MUXOPT --no-pcr-on-video-pid --new-audio-pes --vbr " + extraOptions + "\r\n";
    for (const auto& line : streamLines) {
        text += line + "\r\n";
    }
    text += "\r\n";
    // The name is fixed, so a second mux in the same directory overwrites the first description.
    const std::string meta = dir.file("mux.meta");
    korvane::test::WriteFile(meta, text);
    return korvane::test::Run({korvane::test::ToolPath("tsmuxer"), meta, output});
}

// The output format drops section wrappers and keys, leaving bare values, one per line.
double ProbeNumber(const std::string& file, const std::string& stream, const std::string& entry) {
    const std::string out =
        korvane::test::Ffprobe({"-select_streams", stream, "-show_entries", "stream=" + entry,
                                "-of", "default=nw=1:nk=1", file});
    const std::string first = out.substr(0, out.find('\n'));  // streams repeat under programs
    char* end = nullptr;
    const double value = std::strtod(first.c_str(), &end);
    // strtod leaves end at the start when it finds no number, as with "N/A" or empty output. It
    // stops at the first character that does not fit, so a ratio such as "24000/1001" would give
    // 24000.
    return end == first.c_str() ? -1 : value;
}

}  // namespace tsmuxer_test

namespace tsmuxer_test {

// Returns the first value as printed, for entries that are not plain numbers; empty when ffprobe
// prints nothing.
std::string ProbeText(const std::string& file, const std::string& stream,
                      const std::string& entry) {
    const std::string out =
        korvane::test::Ffprobe({"-select_streams", stream, "-show_entries", "stream=" + entry,
                                "-of", "default=nw=1:nk=1", file});
    return out.substr(0, out.find('\n'));
}

}  // namespace tsmuxer_test
