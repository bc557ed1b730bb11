// AVCHD jobs through `korvane --batch`, the real tool kit and media made by ffmpeg; every tree
// is read back with libbluray's tools and played with ffmpeg's bluray: input.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "batch_ending.h"
#include "common/file_helpers.h"
#include "common/spawn.h"
#include "lit_pixels.h"
#include "mpls_fixture.h"
#include "picture_cue.h"
#include "test_media.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// 183 s at 23.976 frames per second, and the lead-in clip's 0.96 s.
constexpr int kFilmFrames = 4388;
constexpr int kLeadInFrames = 23;

struct Film {
    Film(int w, int h, std::string a = "ac3", std::string c = {})
        : width(w), height(h), audio(std::move(a)), chapters(std::move(c)) {}
    int width;
    int height;
    std::string audio;     // codec for ffmpeg
    std::string chapters;  // an ffmetadata file, "" for none
};

class AvchdJobTest : public ::testing::Test {
  protected:
    AvchdJobTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~AvchdJobTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // A film of kFilmFrames frames at 23.976 frames per second: 3 seconds of H.264 encoded once
    // and looped without re-encoding. ffmpeg plays a Blu-ray playlist only from 180 seconds on.
    std::string makeFilm(const std::string& name, const Film& film) {
        const std::string path = dir_.file("src/" + name);
        const std::string base = dir_.file("base-" + name);
        const std::string size = std::to_string(film.width) + "x" + std::to_string(film.height);
        const std::vector<std::string> encode = {
            "-f",         "lavfi",
            "-i",         "testsrc=size=" + size + ":rate=24000/1001:duration=3",
            "-f",         "lavfi",
            "-i",         "sine=frequency=440:sample_rate=48000:duration=3",
            "-pix_fmt",   "yuv420p",
            "-c:v",       "libx264",
            "-preset",    "ultrafast",
            "-profile:v", "high",
            "-level",     "4.1",
            "-g",         "24",
            "-b:v",       "2M",
            "-maxrate",   "4M",
            "-bufsize",   "2M",
            "-c:a",       film.audio,
            base};
        EXPECT_TRUE(test::Ffmpeg(encode)) << name;
        std::vector<std::string> args = {"-stream_loop", "61", "-i", base};
        if (!film.chapters.empty()) {
            args.insert(args.end(), {"-i", film.chapters, "-map_chapters", "1"});
        }
        args.insert(args.end(), {"-map", "0", "-c", "copy", "-t", "183", path});
        EXPECT_TRUE(test::Ffmpeg(args)) << name;
        fs::remove(base);
        return path;
    }

    // A 3.5 second film (H.264 High at level 4.1, AC3) of the given size at `path`: too short
    // for a Blu-ray playlist ffmpeg would play, long enough for a subtitle cue.
    static bool makeShortFilm(const std::string& path, const std::string& size) {
        return test::Ffmpeg({"-f",         "lavfi",
                             "-i",         "testsrc=size=" + size + ":rate=24000/1001:duration=3.5",
                             "-f",         "lavfi",
                             "-i",         "sine=duration=3.5",
                             "-pix_fmt",   "yuv420p",
                             "-c:v",       "libx264",
                             "-preset",    "ultrafast",
                             "-profile:v", "high",
                             "-level",     "4.1",
                             "-g",         "24",
                             "-c:a",       "ac3",
                             path});
    }

    // A program folder at bin with korvane and the tool kit, less the named tool-folder files.
    static void programFolder(const std::string& bin, const std::set<std::string>& without) {
        fs::create_directories(bin + "/tools");
        fs::copy_file(test::BinDir() + "/korvane", bin + "/korvane");
        for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
            const std::string name = entry.path().filename().string();
            if (!without.contains(name)) {
                fs::create_symlink(fs::canonical(entry.path()), bin + "/tools/" + name);
            }
        }
    }

    test::RunResult batch(const std::vector<std::string>& args,
                          const std::string& korvane = test::BinDir() + "/korvane") {
        std::vector<std::string> argv = {korvane,           "--batch", "--temp",
                                         dir_.file("temp"), "--dest",  dir_.file("dest")};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::Run(argv);
    }

    test::TempDir dir_;
};

uint32_t Be32(const std::string& bytes, size_t at) {
    return test::Be32(bytes, at);
}

// libbluray reads the tree and ffmpeg plays its playlist, lead-in included, without a
// message; every clip-info file counts its stream's 192-byte packets. Returns the video frames
// of the playlist.
int CheckTree(const std::string& root) {
    const test::RunResult info = test::Run({"/usr/bin/bd_info", root});
    EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
    const test::RunResult titles = test::Run({"/usr/bin/bd_list_titles", "-a", "-l", root});
    EXPECT_NE(titles.out.find("(playlist: 00000.mpls)"), std::string::npos) << titles.out;
    for (const auto& entry : fs::directory_iterator(root + "/BDMV/STREAM")) {
        const std::string clip = entry.path().stem().string();
        const std::string clpi = ReadFile(root + "/BDMV/CLIPINF/" + clip + ".clpi");
        EXPECT_EQ(Be32(clpi, 56), BigFileSize(entry.path().string()) / 192) << clip;
        EXPECT_EQ(ReadFile(root + "/BDMV/BACKUP/CLIPINF/" + clip + ".clpi"), clpi) << clip;
    }
    // The whole title read through with its audio decoded and its text track (the frames
    // counted), and its first seconds, where the lead-in clip meets the film, decoded whole but
    // for the text track (beside decoded video ffmpeg waits on its sparse packets through the
    // whole title, slowly). The audio is decoded on the whole read too: copied, ffmpeg's
    // repair of the clock falling back from the lead-in's 600 s to the film's start gives
    // copied audio packets equal timestamps, which its null muxer reports. Nothing else may be
    // printed but ffmpeg's progress lines, and libbluray's note on clips whose first entry
    // point follows the PAT and PMT packets (as the muxer writes them).
    const auto messages = [](const std::string& err) {
        std::string rest;
        for (size_t at = 0; at < err.size();) {
            const size_t end = std::min(err.find_first_of("\r\n", at), err.size());
            const std::string line = err.substr(at, end - at);
            if (!line.empty() && !line.starts_with("frame=") &&
                line.find("no timestamp for SPN 0") == std::string::npos) {
                rest += line + "\n";
            }
            at = end + 1;
        }
        return rest;
    };
    const std::vector<std::string> ffmpeg = {
        "/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v", "error",
        "-stats",          "-playlist",    "0",        "-i", "bluray:" + root};
    std::vector<std::string> whole = ffmpeg;
    whole.insert(whole.end(), {"-map", "0", "-c:v", "copy", "-c:s", "copy", "-f", "null", "-"});
    const test::RunResult read = test::Run(whole);
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(messages(read.err), "");
    std::vector<std::string> start = ffmpeg;
    start.insert(start.end(), {"-map", "0", "-map", "-0:s", "-t", "6", "-f", "null", "-"});
    const test::RunResult decoded = test::Run(start);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(messages(decoded.err), "");
    const size_t frame = read.err.rfind("frame=");
    EXPECT_NE(frame, std::string::npos) << read.err;
    return frame == std::string::npos ? 0 : std::atoi(read.err.c_str() + frame + 6);
}

test::ReadPlaylist Playlist(const std::string& root) {
    return test::ParsePlaylist(ReadFile(root + "/BDMV/PLAYLIST/00000.mpls"));
}

// The presentation start of a clip, from its clip-info file's SequenceInfo (45 kHz).
uint32_t ClipStart(const std::string& root, const std::string& clip) {
    const std::string clpi = ReadFile(root + "/BDMV/CLIPINF/" + clip + ".clpi");
    return Be32(clpi, Be32(clpi, 8) + 4 + 2 + 4 + 2 + 2 + 4);
}

// A disc job of one film: its tree, its frame size there, and the lead-in clip in front of the
// film or not.
struct DiscCase {
    Film film;
    std::vector<std::string> sets;
    std::string size;    // the frame size in the tree
    std::string leadin;  // lead-in data file, "" for none
};

class AvchdDiscTest : public AvchdJobTest {
  protected:
    void check(const DiscCase& c) {
        const std::string what = std::to_string(c.film.width) + "x" + std::to_string(c.film.height);
        SCOPED_TRACE(what);
        const std::string name = "f" + what;
        makeFilm(name + ".mkv", c.film);
        std::vector<std::string> args = {"--set", "outputtype=1"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        args.push_back(dir_.file("src/" + name + ".mkv"));
        const test::RunResult run = batch(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(name + ".mkv: Completed\n"), std::string::npos) << run.out;

        const std::string root = dir_.file("dest/" + name);
        const int frames = CheckTree(root);
        const std::string probed =
            test::Ffprobe({"-select_streams", "v", "-show_entries", "stream=width,height",
                           root + "/BDMV/STREAM/00001.m2ts"});
        // (ffprobe names the stream under its program too.)
        const size_t x = c.size.find('x');
        const std::string size =
            "width=" + c.size.substr(0, x) + "\nheight=" + c.size.substr(x + 1) + "\n";
        EXPECT_TRUE(probed.starts_with(size)) << probed;
        const test::ReadPlaylist pl = Playlist(root);
        ASSERT_TRUE(pl.ok) << pl.error;
        if (c.leadin.empty()) {
            EXPECT_EQ(run.out.find(name + ".mkv: Patching\n"), std::string::npos) << run.out;
            EXPECT_FALSE(fs::exists(root + "/BDMV/STREAM/00002.m2ts"));
            ASSERT_EQ(pl.items.size(), 1u);
            EXPECT_NEAR(frames, kFilmFrames, 2);
            return;
        }
        EXPECT_NE(run.out.find(name + ".mkv: Patching\n"), std::string::npos) << run.out;
        EXPECT_EQ(ReadFile(root + "/BDMV/STREAM/00002.m2ts"),
                  ReadFile(test::ToolsDir() + "/" + c.leadin + ".m2ts"));
        EXPECT_EQ(ReadFile(root + "/BDMV/BACKUP/PLAYLIST/00000.mpls"),
                  ReadFile(root + "/BDMV/PLAYLIST/00000.mpls"));
        ASSERT_EQ(pl.items.size(), 2u);
        EXPECT_EQ(pl.items[0].clip, "00002");
        EXPECT_EQ(pl.items[0].in, 27000000u);
        EXPECT_EQ(pl.items[0].out, 27043168u);
        EXPECT_EQ(pl.items[1].clip, "00001");
        // The film's item keeps its times on its own clip: all of it plays.
        EXPECT_EQ(pl.items[1].in, ClipStart(root, "00001"));
        ASSERT_GE(pl.marks.size(), 2u);
        EXPECT_EQ(pl.marks[0].item, 0);
        EXPECT_EQ(pl.marks[1].item, 1);
        // The lead-in's frames in front of the film's.
        EXPECT_NEAR(frames, kFilmFrames + kLeadInFrames, 2);
    }
};

TEST_F(AvchdDiscTest, CopiesGetTheLeadInClipForOtherFrameSizes) {
    const DiscCase cases[] = {
        {{1920, 1080}, {}, "1920x1080", ""},
        {{1920, 800}, {}, "1920x800", "1080p"},
        // An AVCHD copy below 1280x584 is only kept when re-encoding is off.
        {{1280, 544}, {"--set", "transcode=2"}, "1280x544", "720p"},
    };
    for (const DiscCase& c : cases) {
        check(c);
    }
}

// The encoder pads the picture to 1920x1080 itself (MPEG-2 here, the fastest of the codecs),
// so no lead-in clip goes in front.
TEST_F(AvchdDiscTest, ReencodedFilmIsPaddedAndGetsNoLeadInClip) {
    check({{1440, 1080}, {"--set", "transcode=1", "--set", "vcodec=0"}, "1920x1080", ""});
}

TEST_F(AvchdJobTest, UsbTreeHasTheShortUpperCaseNames) {
    makeFilm("film.mkv", {1920, 800});
    const test::RunResult run = batch({"--set", "outputtype=2", dir_.file("src/film.mkv")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(test::CompletedWithoutWarnings(run, "film.mkv"));
    EXPECT_NE(run.out.find("film.mkv: AVCHD Disc to USB\n"), std::string::npos) << run.out;

    const std::string usb = dir_.file("dest/film");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(usb)) {
        if (entry.is_regular_file()) {
            names.insert(fs::relative(entry.path(), usb).string());
        }
    }
    const std::set<std::string> expected = {"AVCHD/BDMV/INDEX.BDM",
                                            "AVCHD/BDMV/MOVIEOBJ.BDM",
                                            "AVCHD/BDMV/PLAYLIST/00000.MPL",
                                            "AVCHD/BDMV/CLIPINF/00001.CPI",
                                            "AVCHD/BDMV/CLIPINF/00002.CPI",
                                            "AVCHD/BDMV/STREAM/00001.MTS",
                                            "AVCHD/BDMV/STREAM/00002.MTS",
                                            "AVCHD/BDMV/BACKUP/INDEX.BDM",
                                            "AVCHD/BDMV/BACKUP/MOVIEOBJ.BDM",
                                            "AVCHD/BDMV/BACKUP/PLAYLIST/00000.MPL",
                                            "AVCHD/BDMV/BACKUP/CLIPINF/00001.CPI",
                                            "AVCHD/BDMV/BACKUP/CLIPINF/00002.CPI"};
    EXPECT_TRUE(fs::is_directory(usb + "/AVCHD/CERTIFICATE"));
    EXPECT_EQ(names, expected);

    // The same tree under the Blu-ray names plays as the disc tree does.
    const std::string copy = dir_.file("longnames");
    fs::copy(usb + "/AVCHD", copy, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
        const fs::path p = entry.path();
        const std::string n = p.filename().string();
        std::string renamed = n;
        if (n.ends_with(".MTS")) {
            renamed = n.substr(0, n.size() - 3) + "m2ts";
        } else if (n.ends_with(".CPI")) {
            renamed = n.substr(0, n.size() - 3) + "clpi";
        } else if (n.ends_with(".MPL")) {
            renamed = n.substr(0, n.size() - 3) + "mpls";
        } else if (n == "INDEX.BDM") {
            renamed = "index.bdmv";
        } else if (n == "MOVIEOBJ.BDM") {
            renamed = "MovieObject.bdmv";
        }
        if (renamed != n) {
            fs::rename(p, p.parent_path() / renamed);
        }
    }
    CheckTree(copy);
    EXPECT_EQ(Playlist(copy).items.size(), 2u);
}

TEST_F(AvchdJobTest, SubtitleFileBringsTheTextTrackMovieObject) {
    makeFilm("film.mkv", {1920, 1080});
    // The SRT repair drops cues of the film's first second; this one stays.
    WriteFile(dir_.file("src/film.srt"),
              "1\r\n00:00:01,500 --> 00:00:03,000\r\nHello there\r\n\r\n");
    const test::RunResult run = batch({"--set", "outputtype=1", "--set", "sublang=110", "--set",
                                       "subsrt=1", dir_.file("src/film.mkv")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(test::CompletedWithoutWarnings(run, "film.mkv"));
    const std::string root = dir_.file("dest/film");
    const std::string subfix = ReadFile(test::ToolsDir() + "/subfix.bdmv");
    ASSERT_FALSE(subfix.empty());
    EXPECT_EQ(ReadFile(root + "/BDMV/MovieObject.bdmv"), subfix);
    EXPECT_EQ(ReadFile(root + "/BDMV/BACKUP/MovieObject.bdmv"), subfix);
    CheckTree(root);
    const test::RunResult titles = test::Run({"/usr/bin/bd_list_titles", "-a", "-l", root});
    EXPECT_NE(titles.out.find("PG:1"), std::string::npos) << titles.out;
}

TEST_F(AvchdJobTest, Utf16AndCuelessSubtitleFiles) {
    makeFilm("film.mkv", {1920, 1080});
    const std::string cue = "1\r\n00:00:01,500 --> 00:00:03,000\r\n";
    // "Été Ñandú, über alles" in UTF-16: the repair must not cut it between its bytes.
    std::string utf16 = "\xFF\xFE";
    for (char c : cue +
                      "\xC9t\xE9 \xD1"
                      "and\xFA, \xFC"
                      "ber alles\r\n\r\n") {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        std::string name;
        std::string srt;
        bool track;  // the tree carries a subtitle stream
    };
    const Case cases[] = {
        {"utf16", utf16, true},
        {"empty", "", false},
        {"early", "1\r\n00:00:00,100 --> 00:00:00,900\r\nToo early\r\n\r\n", false},
        // Starts inside the lead-in second and outlasts it: shown from 1 s.
        {"outlasting", "1\r\n00:00:00,500 --> 00:00:02,800\r\nFrom the start\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        fs::rename(dir_.file("src/film.mkv"), dir_.file("src/" + c.name + ".mkv"));
        WriteFile(dir_.file("src/" + c.name + ".srt"), c.srt);
        const test::RunResult run = batch({"--set", "outputtype=1", "--set", "sublang=110", "--set",
                                           "subsrt=1", dir_.file("src/" + c.name + ".mkv")});
        fs::rename(dir_.file("src/" + c.name + ".mkv"), dir_.file("src/film.mkv"));
        EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
        const std::string status = c.track ? "Completed\n" : "Completed (*With Warnings)\n";
        EXPECT_NE(run.out.find(c.name + ".mkv: " + status), std::string::npos)
            << c.name << run.out << run.err;
        const std::string root = dir_.file("dest/" + c.name);
        if (!fs::exists(root + "/BDMV/STREAM/00001.m2ts")) {
            ADD_FAILURE() << c.name << ": no tree";
            continue;
        }
        const test::RunResult titles = test::Run({"/usr/bin/bd_list_titles", "-a", "-l", root});
        EXPECT_EQ(titles.out.find("PG:1") != std::string::npos, c.track) << c.name << titles.out;
        const test::RunResult probe =
            test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                       "-of", "csv=p=0", root + "/BDMV/STREAM/00001.m2ts"});
        EXPECT_EQ(probe.out.find("hdmv_pgs_subtitle") != std::string::npos, c.track)
            << c.name << probe.out;
        if (!c.track) {
            EXPECT_NE(run.err.find("no subtitle track"), std::string::npos) << c.name << run.err;
        }
        EXPECT_EQ(ReadFile(dir_.file("src/" + c.name + ".srt")), c.srt) << c.name;  // untouched
    }
}

// Subtitle tracks of pictures: PGS made from text by the multiplexer's own encoder, VobSub made
// from that PGS by ffmpeg. None of them may end a job; both end in the tree as PGS.
TEST_F(AvchdJobTest, PictureSubtitleTracksNeverFailTheJob) {
    const std::string film = makeFilm("base.mkv", {1920, 1080});
    const std::string sup = dir_.file("cue.sup");
    ASSERT_TRUE(test::WritePictureCue({"Picture text", 60, 1920, 1080, "23.976"}, sup,
                                      dir_.file("cue.mks")));
    WriteFile(dir_.file("cue.srt"), "1\r\n00:00:01,500 --> 00:00:03,000\r\nText cue\r\n\r\n");
    struct Case {
        std::string name;
        std::vector<std::string> tracks;  // subtitle files muxed in after the film, all English
        std::string outputtype;
        std::string status;
        bool textTrack;  // the tree has a subtitle stream
    };
    const Case cases[] = {
        // PGS is the disc's own form: carried as it is.
        {"pgs", {sup}, "1", "Completed", true},
        // In a single file it is burnt into the picture.
        {"pgsfile", {sup}, "0", "Completed", false},
        // VobSub is drawn again as PGS.
        {"vobsub", {dir_.file("cue.mks")}, "1", "Completed", true},
        // A text track of the same language is chosen over the picture track before it.
        {"pgstext", {sup, dir_.file("cue.srt")}, "1", "Completed", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> merge = {"/usr/bin/mkvmerge", "-q", "-o",
                                          dir_.file("src/" + c.name + ".mkv"), film};
        for (const std::string& track : c.tracks) {
            merge.insert(merge.end(), {"--language", "0:eng", track});
        }
        const test::RunResult made = test::Run(merge);
        ASSERT_LE(made.exitCode, 1) << made.out << made.err;  // 1: warnings only
        const test::RunResult run =
            batch({"--set", "outputtype=" + c.outputtype, "--set", "sublang=110", "--set",
                   "subsrt=0", dir_.file("src/" + c.name + ".mkv")});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
        EXPECT_NE(run.out.find(c.name + ".mkv: " + c.status + "\n"), std::string::npos)
            << c.name << run.out << run.err;
        if (c.status != "Completed") {
            EXPECT_NE(run.err.find("goes without subtitles"), std::string::npos)
                << c.name << run.err;
        }
        const std::string stream = c.outputtype == "0"
                                       ? dir_.file("dest/" + c.name + ".mpg")
                                       : dir_.file("dest/" + c.name + "/BDMV/STREAM/00001.m2ts");
        const test::RunResult probe = test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                                 "stream=codec_type", "-of", "csv=p=0", stream});
        EXPECT_NE(probe.out.find("video"), std::string::npos) << c.name << probe.out << probe.err;
        EXPECT_EQ(probe.out.find("subtitle") != std::string::npos, c.textTrack)
            << c.name << probe.out;
        if (c.outputtype != "0") {
            const std::string root = dir_.file("dest/" + c.name);
            const test::RunResult titles = test::Run({"/usr/bin/bd_list_titles", "-a", "-l", root});
            // Listed in the playlist with its language.
            EXPECT_EQ(titles.out.find("PG : eng") != std::string::npos, c.textTrack)
                << c.name << titles.out;
            const test::RunResult disc =
                test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                           "-of", "csv=p=0", "bluray:" + root});
            EXPECT_EQ(disc.out.find("hdmv_pgs_subtitle") != std::string::npos, c.textTrack)
                << c.name << disc.out << disc.err;
            if (c.textTrack) {
                // The cue's pictures come 1.5 s after the film's first picture.
                const auto first = [&](const std::string& streams) {
                    const test::RunResult r =
                        test::Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", streams,
                                   "-read_intervals", "%+5", "-show_entries", "packet=pts_time",
                                   "-of", "csv=p=0", "bluray:" + root});
                    return std::atof(r.out.c_str());
                };
                EXPECT_NEAR(first("s") - first("v"), 1.5, 0.1) << c.name;
                // The subtitle's own pixels, drawn by ffmpeg on a blackened picture: white
                // letters in the lower half while the cue lasts (1.5 s to 3 s), nothing before
                // or after it.
                const auto lit = [&](const std::string& seconds) {
                    const std::string gray = dir_.file("frame.gray");
                    fs::remove(gray);
                    EXPECT_TRUE(test::Ffmpeg({"-i", stream, "-filter_complex",
                                              "[0:v]drawbox=c=black:t=fill[b];[b][0:s]overlay",
                                              "-ss", seconds, "-frames:v", "1", "-f", "rawvideo",
                                              "-pix_fmt", "gray", gray}));
                    return test::LitPixels(ReadFile(gray), 1920);
                };
                EXPECT_EQ(lit("1.0").count, 0) << c.name;
                const test::Lit during = lit("2.2");
                EXPECT_GT(during.count, 1000) << c.name;  // a short cue lights ~2000
                EXPECT_GE(during.firstRow, 1080 / 2) << c.name;
                EXPECT_EQ(lit("3.3").count, 0) << c.name;
            }
        }
        fs::remove(dir_.file("src/" + c.name + ".mkv"));
    }
}

// A VobSub track belongs to the film's picture: a letterboxed film (1920x800, shown in the
// middle of the 1920x1080 frame) has its subtitles drawn on the film, not in the bar below it,
// with smooth letters (a DVD picture enlarged 2.7 times, not in blocks of whole pixels).
TEST_F(AvchdJobTest, VobSubOfALetterboxedFilmIsDrawnOnTheFilm) {
    const std::string film = dir_.file("wide.mkv");
    ASSERT_TRUE(makeShortFilm(film, "1920x800"));
    // The cue at the bottom of a PAL DVD's frame.
    ASSERT_TRUE(test::WritePictureCue({"DVD text", 40, 720, 576, "25"}, dir_.file("dvd.sup"),
                                      dir_.file("dvd.mks")));
    const std::string source = dir_.file("src/wide.mkv");
    const test::RunResult made = test::Run({"/usr/bin/mkvmerge", "-q", "-o", source, film,
                                            "--language", "0:eng", dir_.file("dvd.mks")});
    ASSERT_LE(made.exitCode, 1) << made.out << made.err;
    const test::RunResult run =
        batch({"--set", "outputtype=1", "--set", "sublang=110", "--set", "subsrt=0", source});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("wide.mkv: Completed\n"), std::string::npos) << run.out << run.err;
    const std::string stream = dir_.file("dest/wide/BDMV/STREAM/00001.m2ts");
    // The subtitle's pixels over a black picture placed as a player shows it: the film in the
    // middle of the frame, rows 140 to 939.
    const std::string gray = dir_.file("frame.gray");
    ASSERT_TRUE(
        test::Ffmpeg({"-i", stream, "-filter_complex",
                      "[0:v]drawbox=c=black:t=fill,pad=1920:1080:(ow-iw)/2:(oh-ih)/2[b];"
                      "[b][0:s]overlay",
                      "-ss", "2.2", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", gray}));
    const std::string frame = ReadFile(gray);
    ASSERT_EQ(frame.size(), 1920u * 1080);
    const test::Lit lit = test::LitPixels(frame, 1920);
    // The blended edges of the letters: lit a little, not fully.
    const int between = test::LitPixels(frame, 1920, 40).count - lit.count;
    EXPECT_GT(lit.count, 1000);
    EXPECT_GE(lit.firstRow, 1080 / 2);
    EXPECT_LT(lit.lastRow, 140 + 800) << "drawn in the bar below the film";
    EXPECT_GT(between, lit.count / 10);
}

// An ASS track names a face only the MKV carries, attached to it: the tree's subtitles are drawn
// with that face. The face here is DejaVu Sans Mono under a name no installed font has, so a
// row of narrow letters comes out twice as wide as any proportional stand-in would draw it.
TEST_F(AvchdJobTest, AnAssTrackIsDrawnWithTheFontsTheMkvCarries) {
    const std::string font = test::KitMonoFont();
    ASSERT_FALSE(font.empty());
    WriteFile(dir_.file("kit.ttf"), font);
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Kit,Korvane Kit Mono,60,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,"
        "100,0,0,1,0,0,2,10,10,60,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\nDialogue: 0,0:00:01.50,0:00:03.00,Kit,,0,0,0,,iiiiiiiiiiii\n";
    WriteFile(dir_.file("kit.ass"), script);
    const std::string film = dir_.file("kit.mkv");
    ASSERT_TRUE(makeShortFilm(film, "1920x1080"));
    const std::string source = dir_.file("src/kit.mkv");
    const test::RunResult made = test::Run(
        {"/usr/bin/mkvmerge", "-q", "-o", source, film, "--language", "0:eng", dir_.file("kit.ass"),
         "--attachment-mime-type", "font/ttf", "--attach-file", dir_.file("kit.ttf")});
    ASSERT_LE(made.exitCode, 1) << made.out << made.err;
    const test::RunResult run =
        batch({"--set", "outputtype=1", "--set", "sublang=110", "--set", "subsrt=0", source});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("kit.mkv: Completed\n"), std::string::npos) << run.out << run.err;
    const std::string gray = dir_.file("frame.gray");
    ASSERT_TRUE(test::Ffmpeg({"-i", dir_.file("dest/kit/BDMV/STREAM/00001.m2ts"), "-filter_complex",
                              "[0:v]drawbox=c=black:t=fill[b];[b][0:s]overlay", "-ss", "2.2",
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", gray}));
    const std::string frame = ReadFile(gray);
    ASSERT_EQ(frame.size(), 1920u * 1080);
    const test::Lit lit = test::LitPixels(frame, 1920);
    ASSERT_GT(lit.count, 0) << "no subtitle drawn";
    // Twelve monospaced letters of a 60-pixel face span about 370 pixels; proportional ones
    // about 170.
    EXPECT_GT(lit.lastColumn - lit.firstColumn, 280);
}

// A script whose style puts its cue at the top of the picture in red is drawn into the tree's
// PGS track as the script draws it, from a file next to the film and from a track of the MKV.
TEST_F(AvchdJobTest, StyledAssIsDrawnWithItsOwnPlaceAndColour) {
    const std::string film = makeFilm("base.mkv", {1920, 1080});
    const std::string script = test::RedTopAssScript();
    WriteFile(dir_.file("red.ass"), script);
    for (const bool track : {false, true}) {
        const std::string name = track ? "asstrack" : "assfile";
        const std::string source = dir_.file("src/" + name + ".mkv");
        if (track) {
            const test::RunResult made = test::Run({"/usr/bin/mkvmerge", "-q", "-o", source, film,
                                                    "--language", "0:eng", dir_.file("red.ass")});
            ASSERT_LE(made.exitCode, 1) << made.out << made.err;
        } else {
            fs::copy_file(film, source);
            WriteFile(dir_.file("src/" + name + ".ass"), script);
        }
        const test::RunResult run = batch({"--set", "outputtype=1", "--set", "sublang=110", "--set",
                                           std::string("subsrt=") + (track ? "0" : "1"), source});
        EXPECT_EQ(run.exitCode, 0) << name << run.out << run.err;
        EXPECT_NE(run.out.find(name + ".mkv: Completed\n"), std::string::npos)
            << name << run.out << run.err;
        const std::string stream = dir_.file("dest/" + name + "/BDMV/STREAM/00001.m2ts");
        // The subtitle's own pixels, drawn by ffmpeg on a blackened picture: red ones by rows.
        const auto red = [&](const std::string& seconds) {
            const std::string rgb = dir_.file("frame.rgb");
            fs::remove(rgb);
            EXPECT_TRUE(test::Ffmpeg(
                {"-i", stream, "-filter_complex", "[0:v]drawbox=c=black:t=fill[b];[b][0:s]overlay",
                 "-ss", seconds, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", rgb}));
            return test::LitPixels(ReadFile(rgb), 1920, test::IsRed);
        };
        EXPECT_EQ(red("1.0").count, 0) << name;
        const test::Lit during = red("2.2");
        EXPECT_GT(during.count, 1000) << name;
        EXPECT_LT(during.lastRow, 1080 / 2) << name;
        fs::remove(source);
    }
}

TEST_F(AvchdJobTest, LpcmAudioMarksEveryClipTheLeadInIncluded) {
    makeFilm("film.mkv", {1920, 800, "aac"});
    const test::RunResult run =
        batch({"--set", "outputtype=1", "--set", "usepcm=1", dir_.file("src/film.mkv")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(test::CompletedWithoutWarnings(run, "film.mkv"));
    const std::string root = dir_.file("dest/film");
    int clips = 0;
    for (const auto& entry : fs::directory_iterator(root + "/BDMV/STREAM")) {
        const std::string head = ReadFile(entry.path().string()).substr(0, 72);
        EXPECT_EQ(head.substr(8, 4), std::string("\x00\x00\xB0\x11", 4)) << entry.path();
        EXPECT_EQ(head.substr(68, 4), std::string(4, '\xFF')) << entry.path();
        ++clips;
    }
    EXPECT_EQ(clips, 2);
    CheckTree(root);
}

TEST_F(AvchdJobTest, TheFilmsOwnChaptersBecomeTheMarks) {
    WriteFile(dir_.file("chapters.txt"),
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=60000\ntitle=One\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=60000\nEND=120000\ntitle=Two\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=120000\nEND=183000\ntitle=Three\n");
    makeFilm("film.mkv", {1920, 1080, "ac3", dir_.file("chapters.txt")});
    const test::RunResult run = batch({"--set", "outputtype=1", dir_.file("src/film.mkv")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(test::CompletedWithoutWarnings(run, "film.mkv"));
    const std::string root = dir_.file("dest/film");
    const test::ReadPlaylist pl = Playlist(root);
    ASSERT_TRUE(pl.ok) << pl.error;
    ASSERT_EQ(pl.marks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Marks are 45 kHz times on the item's clip: 60 s apart from the item's start.
        EXPECT_NEAR(static_cast<double>(pl.marks[i].time) - pl.items[0].in, 45000.0 * 60 * i,
                    45000 / 24)
            << i;
    }
    CheckTree(root);
}

// A fix-up that cannot be made never fails the job nor spoils the tree: without its lead-in
// clip a 1920x800 film keeps the muxer's playlist, and the job ends with warnings.
TEST_F(AvchdJobTest, MissingLeadInClipEndsWithWarningsAndAPlayableTree) {
    const std::string bin = dir_.file("bin");
    programFolder(bin, {"1080p.m2ts"});
    makeFilm("film.mkv", {1920, 800});
    const test::RunResult run =
        batch({"--set", "outputtype=1", dir_.file("src/film.mkv")}, bin + "/korvane");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("film.mkv: Completed (*With Warnings)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("no lead-in clip"), std::string::npos) << run.err;
    const std::string root = dir_.file("dest/film");
    for (const char* gone :
         {"STREAM/00002.m2ts", "CLIPINF/00002.clpi", "BACKUP/CLIPINF/00002.clpi"}) {
        EXPECT_FALSE(fs::exists(root + "/BDMV/" + gone)) << gone;
    }
    EXPECT_EQ(Playlist(root).items.size(), 1u);
    EXPECT_NEAR(CheckTree(root), kFilmFrames, 2);
}

// A program folder whose muxer lists sources as the real one does, but begins a tree and then
// fails, or waits to be stopped.
class AvchdFailureTest : public AvchdJobTest {
  protected:
    AvchdFailureTest() {
        programFolder(bin_, {"tsmuxer"});
        WriteFile(bin_ + "/tools/tsmuxer",
                  "#!/bin/sh\n"
                  "[ $# -eq 1 ] && exec '" +
                      test::ToolsDir() +
                      "/tsmuxer' \"$1\"\n"
                      "mkdir -p \"$2/BDMV/STREAM\" \"$2/CERTIFICATE\"\n"
                      "echo partial > \"$2/BDMV/STREAM/00001.m2ts\"\n"
                      "[ -n \"$MUXER_WAITS\" ] && sleep 60\n"
                      "exit 1\n");
        fs::permissions(bin_ + "/tools/tsmuxer", fs::perms::owner_all);
    }
    void SetUp() override { makeFilm("film.mkv", {1920, 1080}); }
    void expectNoTree() {
        for (const char* gone : {"AVCHD", "BDMV", "CERTIFICATE"}) {
            EXPECT_FALSE(fs::exists(dir_.file("dest/film/") + gone)) << gone;
        }
    }
    std::string bin_ = dir_.file("bin");
};

TEST_F(AvchdFailureTest, MuxerFailureLeavesNoTree) {
    for (const char* type : {"1", "2"}) {
        SCOPED_TRACE(type);
        fs::remove_all(dir_.file("dest/film"));
        const test::RunResult run =
            batch({"--set", std::string("outputtype=") + type, dir_.file("src/film.mkv")},
                  bin_ + "/korvane");
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("film.mkv: Muxing Failed!\n"), std::string::npos) << run.out;
        expectNoTree();
        if (type[0] == '2') {
            // The folder made to hold the USB tree goes with it.
            EXPECT_FALSE(fs::exists(dir_.file("dest/film")));
        }
    }
}

TEST_F(AvchdFailureTest, StopDuringMuxingLeavesNoTree) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::setenv("MUXER_WAITS", "1", 1);
    const pid_t pid =
        SpawnProcess({bin_ + "/korvane", "--batch", "--temp", dir_.file("temp"), "--dest",
                      dir_.file("dest"), "--set", "outputtype=2", dir_.file("src/film.mkv")},
                     {-1, out[1], -1});
    ::unsetenv("MUXER_WAITS");
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    std::string printed;
    char buffer[4096];
    while (printed.find("film.mkv: Muxing") == std::string::npos) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        printed.append(buffer, size_t(got));
    }
    if (printed.find("film.mkv: Muxing") != std::string::npos) {
        // Give the muxer a moment to begin its tree.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(pid, SIGINT);
    }
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, size_t(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_NE(printed.find("film.mkv: Stopped"), std::string::npos) << printed;
    expectNoTree();
    EXPECT_FALSE(fs::exists(dir_.file("dest/film")));
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

}  // namespace
}  // namespace korvane
