/*
 * Makes the suite's media by running ffmpeg on a table of argument lists, and adds a renamed font
 * and a subtitle script built in memory. MediaNames lists the table's keys and MakeMedia runs one
 * entry. MediaFile returns a ready file from the shared folder when there is one, and otherwise
 * falls back on MakeMedia in a temporary folder that lasts until the program ends.
 */
#include "test_media.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

#include "test_support.h"

namespace korvane::test {

namespace {

using Args = std::vector<std::string>;

// Keeps the pieces in order, which matters to ffmpeg: the inputs must come before the options
// meant for the output.
Args Join(const std::vector<Args>& pieces) {
    Args args;
    for (const Args& piece : pieces) {
        args.insert(args.end(), piece.begin(), piece.end());
    }
    return args;
}

// Every recipe: ffmpeg's arguments before the output path.
const std::map<std::string, Args>& Recipes() {
    // Built on the first call and kept, so references and iterators into it stay valid while the
    // tests run.
    static const std::map<std::string, Args> recipes = [] {
        const Args video = {"-f", "lavfi", "-i",
                            "testsrc=size=1280x720:rate=25:duration=3,noise=alls=30:allf=t"};
        const Args audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3"};
        // 8-bit 4:2:0 as the console plays it; from an RGB test picture libx264 would choose
        // 4:4:4, which the console cannot decode.
        const Args x264 = {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",  "ultrafast",
                           "-refs",    "2",       "-b:v", "6M",      "-maxrate", "6M",
                           "-bufsize", "1M",      "-g",   "5"};
        const Args ac3 = {"-c:a", "ac3", "-b:a", "192k"};
        // Ends in an option without its value: a recipe using it must put the bitrate directly
        // after it. The -strict -2 is there because ffmpeg marks its DTS encoder as experimental.
        const Args dts = {"-c:a", "dca", "-strict", "-2", "-b:a"};
        return std::map<std::string, Args>{
            {"film.mkv", Join({video, audio, x264, ac3})},
            {"film.ts", Join({video, audio, x264, ac3, {"-f", "mpegts"}})},
            {"mjpeg.mkv", Join({video, audio, {"-c:v", "mjpeg"}, ac3})},
            {"flac.mkv", Join({video, audio, x264, {"-c:a", "flac"}})},
            {"dts.mkv", Join({video, audio, x264, dts, {"1536k"}})},
            {"dts768.mkv", Join({video, audio, x264, dts, {"768k"}})},
            // A full-rate track as discs carry it: 1509.75 kbit/s (the encoder makes 1512).
            {"dts-disc.mkv", Join({video, audio, x264, dts, {"1509750"}})},
            {"ac3-640.mkv",
             Join({video, audio, x264, {"-ac", "6", "-c:a", "ac3", "-b:a", "640k"}})},
            {"noaudio.mkv", Join({video, x264})},
            {"novideo.mkv", Join({audio, ac3})},
            {"manyrefs.mkv", Join({video,
                                   audio,
                                   {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                    "ultrafast", "-refs", "12", "-b:v", "2M"},
                                   ac3})},
            {"mp2.ts", Join({video, audio, x264, {"-c:a", "mp2", "-f", "mpegts"}})},
            // About 12 MB in 4 s: more than ten parts of the smallest split size.
            {"big.mkv", {"-f",       "lavfi",
                         "-i",       "testsrc=size=640x360:rate=25:duration=4,noise=alls=60:allf=t",
                         "-f",       "lavfi",
                         "-i",       "sine=duration=4:sample_rate=48000",
                         "-pix_fmt", "yuv420p",
                         "-c:v",     "libx264",
                         "-preset",  "ultrafast",
                         "-b:v",     "25M",
                         "-maxrate", "25M",
                         "-bufsize", "5M",
                         "-g",       "5",
                         "-c:a",     "ac3",
                         "-b:a",     "192k"}},
            {"small.mkv",
             {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=duration=2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
              "-c:a", "ac3"}},
        };
    }();
    return recipes;
}

}  // namespace

const std::vector<std::string>& MediaNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& [name, args] : Recipes()) {
            all.push_back(name);
        }
        return all;
    }();
    return names;
}

// Encodes into a partial file beside path and renames it once ffmpeg has succeeded, so an encoding
// cut short never shows up under the final name. For /m/film.mkv the partial file is
// /m/film.mkv.partial.mkv; being in the same folder, it can be renamed without a copy. An unknown
// name fails before ffmpeg is run.
bool MakeMedia(const std::string& name, const std::string& path) {
    const auto recipe = Recipes().find(name);
    if (recipe == Recipes().end()) {
        std::cerr << "no recipe for test media " << name << "\n";
        return false;
    }
    Args args = recipe->second;
    // ffmpeg picks the container from the name: keep the extension on the partial file.
    const std::string partial =
        path + ".partial" + std::filesystem::path(name).extension().string();
    args.push_back(partial);
    if (!Ffmpeg(args)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    return !ec;
}

// A name missing from the shared folder is no error: it is made here, as when the variable is
// unset or empty.
std::string MediaFile(const std::string& name) {
    if (const char* shared = std::getenv("KORVANE_TEST_MEDIA"); shared && *shared) {
        const std::string path = std::string(shared) + "/" + name;
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    static std::mutex lock;
    static TempDir own;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs: a second thread asking for the same name waits and then finds it in
    // the map, instead of encoding into the same partial file.
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = made.find(name); found != made.end()) {
        return found->second;
    }
    const std::string path = own.file(name);
    if (!MakeMedia(name, path)) {
        std::cerr << "ffmpeg could not make " << name << "\n";
    }
    // Recorded after a failure too, so each name is tried once per program.
    made[name] = path;
    return path;
}

// Searches the font's bytes for both spellings of the name: one byte a letter, and UTF-16BE, where
// D is 00 44. Both names are 16 characters long, so nothing in the file moves and the offsets in
// its tables still hold. A font that is not installed reads as empty and gives no match, which
// leads to the empty result.
std::string KitMonoFont() {
    std::string font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    const std::string from = "DejaVu Sans Mono", to = "Korvane Kit Mono";  // the same length
    std::string wideFrom, wideTo;
    for (size_t i = 0; i < from.size(); ++i) {
        wideFrom += std::string(1, '\0') + from[i];
        wideTo += std::string(1, '\0') + to[i];
    }
    int renamed = 0;
    for (const auto& [old, now] : {std::pair{from, to}, std::pair{wideFrom, wideTo}}) {
        for (size_t at = font.find(old); at != std::string::npos; at = font.find(old, at + 1)) {
            font.replace(at, old.size(), now);
            ++renamed;
        }
    }
    return renamed > 1 ? font : std::string();
}

// ASS colours are written &HAABBGGRR, so &H000000FF is opaque red. Alignment 8 is top centre, and
// the vertical margin is 40 of the script's 720 rows.
std::string RedTopAssScript() {
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n\n"
           "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
           "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
           "Spacing, "
           "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Top,Liberation Sans,60,&H000000FF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,"
           "100,0,0,1,2,0,8,10,10,40,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
           "Text\nDialogue: 0,0:00:01.50,0:00:03.00,Top,,0,0,0,,Red at the top\n";
}

}  // namespace korvane::test
