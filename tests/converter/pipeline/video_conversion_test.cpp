// Jobs whose video is re-encoded, end to end through `korvane --batch` with the real tool kit,
// on media made here by ffmpeg and mkvmerge; results read back with ffprobe and decoded whole
// by ffmpeg.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "batch_ending.h"
#include "common/file_helpers.h"
#include "common/spawn.h"
#include "converter/batch/headless_window.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "converter/queue/language_list.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The subtitle list's position of a language: "None" first, then the language list.
std::string SubtitlePosition(std::string_view code) {
    for (size_t i = 0; i < kLanguageEntries.size(); ++i) {
        if (kLanguageEntries[i].ends_with("(" + std::string(code) + ")")) {
            return std::to_string(i + 1);
        }
    }
    ADD_FAILURE() << "no language " << code;
    return "0";
}

bool Run(const std::vector<std::string>& argv) {
    const test::RunResult r = test::Run(argv);
    if (r.exitCode != 0) {
        ADD_FAILURE() << argv[0] << ": " << r.out << r.err;
    }
    return r.exitCode == 0;
}

// Media made once for the suite, all short and as small as each case allows.
class Media {
  public:
    static Media& Get() {
        static Media media;
        return media;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

  private:
    Media() {
        const auto ff = [&](std::vector<std::string> args, const std::string& name) {
            args.push_back(dir_.file(name));
            if (!test::Ffmpeg(args)) {
                ADD_FAILURE() << "ffmpeg could not make " << name;
            }
        };
        const std::vector<std::string> tone = {"-f", "lavfi", "-i",
                                               "sine=frequency=440:sample_rate=48000:duration=1"};
        // 1080p H.264 with 6 reference frames: more than level 4.1 holds at that size.
        ff({"-f",       "lavfi",     "-i",    "testsrc=size=1920x1080:rate=25:duration=1",
            tone[0],    tone[1],     tone[2], tone[3],
            "-pix_fmt", "yuv420p",   "-c:v",  "libx264",
            "-preset",  "ultrafast", "-refs", "6",
            "-c:a",     "ac3",       "-b:a",  "192k"},
           "sixrefs.mkv");
        // XviD as an MKV made from an AVI stores it: V_MS/VFW/FOURCC.
        ff({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "mpeg4",
            "-vtag", "XVID", "-b:v", "800k"},
           "xvid.avi");
        ff({tone[0], tone[1], tone[2], tone[3], "-c:a", "aac", "-b:a", "128k"}, "tone.m4a");
        Run({"/usr/bin/mkvmerge", "-q", "-o", dir_.file("xvid.mkv"), dir_.file("xvid.avi"),
             dir_.file("tone.m4a")});
        // Variable frame rate as the media report shows it: a 29.970 track whose stream says
        // it was made at 25.
        ff({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-pix_fmt", "yuv420p",
            "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "force-cfr=1"},
           "v25.h264");
        Run({"/usr/bin/mkvmerge", "-q", "-o", dir_.file("vfr.mkv"), "--default-duration",
             "0:30000/1001p", dir_.file("v25.h264"), dir_.file("tone.m4a")});
        ff({"-f", "lavfi", "-i", "testsrc=size=1440x1080:rate=25:duration=1", tone[0], tone[1],
            tone[2], tone[3], "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
            "-c:a", "aac"},
           "wide.mkv");
        // A still grey 720p picture: whatever a subtitle changes stands out.
        ff({"-f", "lavfi", "-i", "color=c=0x505050:size=1280x720:rate=25:duration=1.2", "-f",
            "lavfi", "-i", "sine=duration=1.2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
            "ultrafast",
            // At a constant 4 Mbit/s: the encoder takes over that rate, and text stays crisp.
            "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M", "-bufsize", "2M", "-x264-params",
            "nal-hrd=cbr", "-c:a", "ac3", "-metadata:s:a", "language=fre"},
           "still.mkv");
        test::WriteFile(dir_.file("track.srt"),
                        "1\n00:00:00,000 --> 00:00:01,100\nText of the track\n\n");
        Run({"/usr/bin/mkvmerge", "-q", "-o", dir_.file("still-track.mkv"), dir_.file("still.mkv"),
             "--language", "0:eng", dir_.file("track.srt")});
        // A film long enough to be cut into parts of the XviD splitter, at a low rate, that an
        // attachment makes larger than the split size it is given.
        ff({"-f",       "lavfi",
            "-i",       "testsrc=size=320x240:rate=25:duration=40,noise=alls=20:allf=t",
            "-f",       "lavfi",
            "-i",       "sine=duration=40",
            "-pix_fmt", "yuv420p",
            "-c:v",     "libx264",
            "-preset",  "ultrafast",
            "-b:v",     "150k",
            "-c:a",     "ac3",
            "-b:a",     "96k"},
           "long-plain.mkv");
        test::WriteFile(dir_.file("filler.bin"), std::string(12 << 20, '\0'));
        Run({"/usr/bin/mkvmerge", "-q", "-o", dir_.file("long.mkv"), "--attachment-mime-type",
             "application/octet-stream", "--attach-file", dir_.file("filler.bin"),
             dir_.file("long-plain.mkv")});
    }
    test::TempDir dir_;
};

struct Stream {
    std::string type;
    std::map<std::string, std::string> fields;
};

// ffprobe's view of every stream of a file.
std::vector<Stream> Streams(const std::string& file) {
    const std::string text = test::Ffprobe(
        {"-of", "default", "-show_entries",
         "stream=codec_type,codec_name,codec_tag_string,profile,level,refs,width,height,"
         "r_frame_rate,start_time",
         file});
    std::vector<Stream> streams;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line == "[STREAM]") {
            streams.emplace_back();
        } else if (const size_t eq = line.find('='); eq != std::string::npos && !streams.empty()) {
            streams.back().fields[line.substr(0, eq)] = line.substr(eq + 1);
            if (line.starts_with("codec_type=")) {
                streams.back().type = line.substr(eq + 1);
            }
        }
    }
    return streams;
}

const Stream* Find(const std::vector<Stream>& streams, const std::string& type) {
    for (const Stream& s : streams) {
        if (s.type == type) {
            return &s;
        }
    }
    return nullptr;
}

bool Plays(const std::string& path) {
    const test::RunResult r = test::Run(
        {"/usr/bin/ffmpeg", "-hide_banner", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(r.err, "") << path;
    return r.exitCode == 0 && r.err.empty();
}

class VideoConversionTest : public ::testing::Test {
  protected:
    VideoConversionTest() {
        for (const char* folder : {"src", "dest", "temp", "config"}) {
            fs::create_directories(dir_.file(folder));
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~VideoConversionTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

    std::string source(const std::string& media, const std::string& name) {
        const std::string to = dir_.file("src/" + name);
        fs::copy_file(Media::Get().path(media), to, fs::copy_options::overwrite_existing);
        return to;
    }
    // korvane --batch with these settings on these files; its printed statuses.
    test::RunResult batch(const std::vector<std::string>& sets,
                          const std::vector<std::string>& files, const std::string& temp = {},
                          const std::string& korvane = {}) {
        std::vector<std::string> argv = {korvane.empty() ? test::BinDir() + "/korvane" : korvane,
                                         "--batch",
                                         "--temp",
                                         temp.empty() ? dir_.file("temp") : temp,
                                         "--dest",
                                         dir_.file("dest")};
        for (const std::string& set : sets) {
            argv.insert(argv.end(), {"--set", set});
        }
        argv.insert(argv.end(), files.begin(), files.end());
        return test::Run(argv);
    }
    std::string dest(const std::string& name) const { return dir_.file("dest/" + name); }

    test::TempDir dir_;
};

// The output's video and audio: what they are, that they start together, that all of it plays.
void CheckOutput(const std::string& output, const std::map<std::string, std::string>& video,
                 const std::string& audio) {
    const std::vector<Stream> streams = Streams(output);
    const Stream* v = Find(streams, "video");
    const Stream* a = Find(streams, "audio");
    ASSERT_TRUE(v && a) << output;
    for (const auto& [key, value] : video) {
        EXPECT_EQ(v->fields.at(key), value) << output << " " << key;
    }
    EXPECT_EQ(a->fields.at("codec_name"), audio) << output;
    const double vstart = std::atof(v->fields.at("start_time").c_str());
    const double astart = std::atof(a->fields.at("start_time").c_str());
    EXPECT_LE(std::fabs(astart - vstart), 0.040) << output;
    EXPECT_TRUE(Plays(output)) << output;
}

TEST_F(VideoConversionTest, VideoThePlayerCannotTakeIsEncodedAgain) {
    // 1080p with 6 references -> x264, source AC3 beside it.
    {
        const std::string film = source("sixrefs.mkv", "six refs.mkv");
        const test::RunResult r = batch({"vcodec=2"}, {film});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("six refs.mkv: Transcoding Video\n"), std::string::npos) << r.out;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, "six refs.mkv"));
        const std::string output = dest("six refs.mpg");
        CheckOutput(output, {{"codec_name", "h264"}, {"level", "41"}, {"width", "1920"}}, "ac3");
        const Stream* v = Find(Streams(output), "video");
        ASSERT_TRUE(v);
        EXPECT_LE(std::stoi(v->fields.at("refs")), 4);
    }
    // XviD stored in an MKV -> MPEG-2; its AAC becomes AC3.
    {
        const test::RunResult r = batch({"vcodec=0"}, {source("xvid.mkv", "xvid.mkv")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, "xvid.mkv"));
        CheckOutput(dest("xvid.mpg"), {{"codec_name", "mpeg2video"}, {"r_frame_rate", "25/1"}},
                    "ac3");
    }
    // Variable frame rate (the report's 29.97 from an originally slower stream) -> x264 High
    // Bitrate at the rate its pictures are timed at in the MKV, 29.97; its AAC becomes LPCM.
    {
        const test::RunResult r = batch({"vcodec=3", "usepcm=1"}, {source("vfr.mkv", "vfr.mkv")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, "vfr.mkv"));
        CheckOutput(dest("vfr.mpg"), {{"codec_name", "h264"}, {"r_frame_rate", "30000/1001"}},
                    "pcm_bluray");
    }
    // 1440x1080 when asked always -> MPEG-2 at its own size.
    {
        const test::RunResult r =
            batch({"vcodec=0", "transcode=1"}, {source("wide.mkv", "wide.mkv")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, "wide.mkv"));
        CheckOutput(dest("wide.mpg"),
                    {{"codec_name", "mpeg2video"}, {"width", "1440"}, {"height", "1080"}}, "ac3");
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

// A grey frame of the output at 0.5 s, one byte per pixel.
std::string Frame(const std::string& output, const std::string& scratch) {
    // Decoded from the start: one key frame opens the whole short film.
    EXPECT_TRUE(test::Ffmpeg({"-i", output, "-ss", "0.5", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "gray", scratch}));
    return test::ReadFile(scratch);
}

struct Rows {
    int first = -1;
    int last = -1;
};
// The rows where two frames of 1280 pixels' width differ clearly.
Rows ChangedRows(const std::string& a, const std::string& b) {
    Rows rows;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (std::abs(int(static_cast<unsigned char>(a[i])) -
                     int(static_cast<unsigned char>(b[i]))) > 48) {
            const int row = static_cast<int>(i / 1280);
            rows.first = rows.first < 0 ? row : rows.first;
            rows.last = row;
        }
    }
    return rows;
}

// How many pixels differ clearly between two frames.
int ChangedPixels(const std::string& a, const std::string& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += std::abs(int(static_cast<unsigned char>(a[i])) -
                          int(static_cast<unsigned char>(b[i]))) > 48;
    }
    return count;
}

TEST_F(VideoConversionTest, SubtitlesAreBurntIntoTheLowerPartOfThePicture) {
    const std::string utf8 = "\xEF\xBB\xBF";
    const std::string timing = "1\r\n00:00:00,000 --> 00:00:01,100\r\n";
    // "Привет мир" in CP1251; "你好世界" in GBK (CP936) and in UTF-8.
    const std::string cp1251 = timing + "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n\r\n";
    const std::string gbk = timing + "\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\r\n\r\n";
    const std::string hanzi = timing + "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\r\n\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : timing + "Wide text\r\n\r\n") {
        utf16 += c;
        utf16 += '\0';
    }
    // "Été Ñandú" in UTF-16 (Latin-1 letters are one unit each: the code, then a zero), in UTF-8,
    // and as the encoder draws it when it cannot read the accented letters.
    std::string accents16 = "\xFF\xFE";
    for (char c : timing +
                      "\xC9t\xE9 \xD1"
                      "and\xFA\r\n\r\n") {
        accents16 += c;
        accents16 += '\0';
    }
    const std::string accents8 = utf8 + timing +
                                 "\xC3\x89t\xC3\xA9 \xC3\x91"
                                 "and\xC3\xBA\r\n\r\n";
    const std::string unread = utf8 + timing + "?t? ?and?\r\n\r\n";
    // A face without Chinese draws each character as a bar at the foot of the line.
    const std::string bars = utf8 + timing + "____\r\n\r\n";
    const std::string eng = SubtitlePosition("ENG");
    struct Case {
        std::string name;
        std::string media;
        std::string srt;  // "" for the MKV's own subtitle track
        std::vector<std::string> sets;
    };
    const std::vector<Case> cases = {
        {"plain", "still.mkv", "", {"transcode=1", "subsrt=0"}},
        {"utf8", "still.mkv", utf8 + timing + "Marked UTF-8\r\n\r\n", {"sublang=" + eng}},
        {"utf16", "still.mkv", utf16, {"sublang=" + eng}},
        {"track", "still-track.mkv", "", {"sublang=" + eng}},
        {"russian", "still.mkv", cp1251, {"sublang=" + SubtitlePosition("RUS")}},
        {"chinese", "still.mkv", gbk, {"sublang=" + SubtitlePosition("CHI")}},
        {"hanzi", "still.mkv", utf8 + hanzi, {"sublang=" + SubtitlePosition("CHI")}},
        {"bars", "still.mkv", bars, {"sublang=" + SubtitlePosition("CHI")}},
        {"accents16", "still.mkv", accents16, {"sublang=" + eng}},
        {"accents8", "still.mkv", accents8, {"sublang=" + eng}},
        {"unread", "still.mkv", unread, {"sublang=" + eng}},
        {"overscan",
         "still.mkv",
         utf8 + timing + "Marked UTF-8\r\n\r\n",
         {"sublang=" + eng, "overscan=1"}},
        {"large",
         "still.mkv",
         utf8 + timing + "Marked UTF-8\r\n\r\n",
         {"sublang=" + eng, "largesubs=1"}},
    };
    std::map<std::string, std::string> frames;
    for (const Case& c : cases) {
        const std::string film = source(c.media, c.name + ".mkv");
        if (!c.srt.empty()) {
            test::WriteFile(dir_.file("src/" + c.name + ".srt"), c.srt);
        }
        std::vector<std::string> sets = {"vcodec=0", "subsrt=1"};
        sets.insert(sets.end(), c.sets.begin(), c.sets.end());
        const test::RunResult r = batch(sets, {film});
        ASSERT_EQ(r.exitCode, 0) << c.name << r.out << r.err;
        EXPECT_TRUE(test::CompletedWithoutWarnings(r, c.name + ".mkv"));
        const std::string output = dest(c.name + ".mpg");
        CheckOutput(output, {{"codec_name", "mpeg2video"}}, "ac3");
        frames[c.name] = Frame(output, dir_.file(c.name + ".gray"));
        ASSERT_EQ(frames[c.name].size(), 1280u * 720u) << c.name;
        if (!c.srt.empty()) {
            EXPECT_EQ(test::ReadFile(dir_.file("src/" + c.name + ".srt")), c.srt);  // untouched
        }
    }
    std::map<std::string, Rows> rows;
    for (const Case& c : cases) {
        if (c.name == "plain") {
            continue;
        }
        rows[c.name] = ChangedRows(frames[c.name], frames["plain"]);
        EXPECT_GE(rows[c.name].first, 720 * 3 / 4) << c.name << ": only the lower quarter";
        EXPECT_GT(rows[c.name].last, rows[c.name].first) << c.name << ": text on the picture";
    }
    // The guessed code page reads the Chinese file as its UTF-8 twin is read.
    const Rows twins = ChangedRows(frames["chinese"], frames["hanzi"]);
    EXPECT_EQ(twins.first, -1) << "rows " << twins.first << "-" << twins.last;
    // And the characters are drawn in a face that has them: four of them light many times the
    // pixels that four bars do.
    const int hanziPixels = ChangedPixels(frames["hanzi"], frames["plain"]);
    const int barPixels = ChangedPixels(frames["bars"], frames["plain"]);
    EXPECT_GT(barPixels, 0);
    EXPECT_GT(hanziPixels, 3 * barPixels) << hanziPixels << " against " << barPixels;
    // UTF-16 with accented letters draws as its UTF-8 twin does, not with question marks.
    const Rows accents = ChangedRows(frames["accents16"], frames["accents8"]);
    EXPECT_EQ(accents.first, -1) << "rows " << accents.first << "-" << accents.last;
    EXPECT_GE(ChangedRows(frames["accents8"], frames["unread"]).first, 0);
    // Overscan compensation lifts the text; large subtitles are taller.
    EXPECT_LT(rows["overscan"].last, rows["utf8"].last - 30);
    EXPECT_GT(rows["large"].last - rows["large"].first,
              (rows["utf8"].last - rows["utf8"].first) * 5 / 4);
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

TEST_F(VideoConversionTest, XvidComesAsOneAviFile) {
    const test::RunResult r = batch({"vcodec=1"}, {source("sixrefs.mkv", "film.mkv")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("film.mkv: Muxing\n"), std::string::npos) << r.out;
    EXPECT_TRUE(test::CompletedWithoutWarnings(r, "film.mkv"));
    CheckOutput(dest("film.avi"), {{"codec_name", "mpeg4"}, {"codec_tag_string", "XVID"}}, "ac3");
    EXPECT_FALSE(fs::exists(dest("film.mpg")));
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

TEST_F(VideoConversionTest, TheEncoderNeverWritesOverTheSourceOrTheOutput) {
    // A temp folder that is the destination (where the encoder's ".mpg" would be the output
    // itself) or the source folder is refused before anything is queued, as the window refuses
    // it: the source stays as it was and nothing is written.
    const struct {
        const char* temp;
        const char* message;
    } cases[] = {{"dest", "Destination Directory and Temp Directory cannot be the same!"},
                 {"src", "Source Directory and Temp Directory cannot be the same!"}};
    const std::string film = source("xvid.mkv", "film.mkv");
    const std::string before = test::ReadFile(film);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp);
        const test::RunResult r = batch({"vcodec=0", "transcode=1"}, {film}, dir_.file(c.temp));
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
        EXPECT_EQ(test::ReadFile(film), before);
    }
}

TEST_F(VideoConversionTest, XvidLargerThanTheSplitSizeComesInOverlappingParts) {
    // The worker itself: a split size far below the list's smallest goes into the job's row.
    HeadlessWindow window(test::ToolsDir(), dir_.file("temp"));
    JobSettings settings;
    settings.tempdir = dir_.file("temp");
    settings.destdir = dir_.file("dest");
    settings.vcodec = 1;
    settings.transcode = 1;  // Always: the film itself needs no new encoding
    const std::string key =
        *doaddfile(window.queue(), source("long.mkv", "long.mkv"), settings, false);
    window.queue().setColumn(key, colSplit, "11264");  // parts of 11000 - 10240 = 760 KiB
    window.runQueue(0);
    ASSERT_EQ(window.queue().column(key, colStatus), "Completed");

    double total = 0;
    int parts = 0;
    for (int k = 0;; ++k) {
        const std::string part =
            dest("long." + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".avi");
        if (!fs::exists(part)) {
            break;
        }
        ++parts;
        CheckOutput(part, {{"codec_name", "mpeg4"}, {"codec_tag_string", "XVID"}}, "ac3");
        const std::string text = test::Ffprobe({"-show_entries", "format=duration", part});
        const double duration = std::atof(text.substr(text.find('=') + 1).c_str());
        EXPECT_GT(duration, 10) << part;
        // The cut falls on the first key frame after the size (one every 10 s).
        EXPECT_LE(BigFileSize(part), 2 * 760 * 1024.0) << part;
        total += duration;
    }
    if (parts < 2) {
        for (const auto& entry : fs::directory_iterator(dir_.file("dest"))) {
            ADD_FAILURE() << "in dest: " << entry.path();
        }
    }
    EXPECT_GE(parts, 2);
    // Every part after the first repeats at least the last 10 s of the one before (its start
    // goes back to a key frame); together they cover the 40 s film.
    EXPECT_LE(total - 10.0 * (parts - 1), 40.5) << parts << " parts, " << total << " s";
    EXPECT_GE(total - 10.0 * (parts - 1), 30) << parts << " parts, " << total << " s";
    EXPECT_FALSE(fs::exists(dest("long.avi")));
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

// A program folder whose encoder is the given script, the other tools the real ones.
std::string ProgramWithEncoder(const std::string& folder, const std::string& script) {
    fs::create_directories(folder + "/tools");
    fs::copy_file(test::BinDir() + "/korvane", folder + "/korvane");
    for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
        const std::string name = entry.path().filename().string();
        if (name != "mencoder") {
            fs::create_symlink(fs::canonical(entry.path()), folder + "/tools/" + name);
        }
    }
    test::WriteFile(folder + "/tools/mencoder", script);
    fs::permissions(folder + "/tools/mencoder", fs::perms::owner_all);
    return folder + "/korvane";
}

TEST_F(VideoConversionTest, AnEncoderThatWritesNothingEndsTheJobWithNothingLeft) {
    // The status stays the same; the reason after it is the encoder's own last error line, or
    // ours when it said nothing.
    const struct {
        const char* script;
        const char* reason;
    } cases[] = {
        {"#!/bin/sh\nexit 0\n", "the encoder wrote nothing"},
        {"#!/bin/sh\necho 'x264 [error]: no room for the frame' >&2\nexit 1\n",
         "x264 [error]: no room for the frame"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string korvane =
            ProgramWithEncoder(dir_.file("bin" + std::to_string(n++)), c.script);
        const test::RunResult r =
            batch({"vcodec=2"}, {source("sixrefs.mkv", "film.mkv")}, {}, korvane);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(std::string("film.mkv: Error Transcoding video\n  reason: ") +
                             c.reason + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
        EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
    }
}

TEST_F(VideoConversionTest, StopDuringEncodingLeavesNothingAndNoEncoder) {
    // An encoder that writes a little, says where it runs, and then takes its time.
    const std::string pidfile = dir_.file("encoder.pid");
    const std::string korvane = ProgramWithEncoder(
        dir_.file("bin"), "#!/bin/sh\necho $$ > '" + pidfile +
                              "'\nwhile [ \"$1\" != -o ]; do shift; done\necho x > \"$2\"\n"
                              "exec sleep 60\n");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid =
        SpawnProcess({korvane, "--batch", "--temp", dir_.file("temp"), "--dest", dir_.file("dest"),
                      "--set", "vcodec=0", source("sixrefs.mkv", "film.mkv")},
                     {-1, out[1], -1});
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    std::string printed;
    char buffer[4096];
    while (printed.find("film.mkv: Transcoding Video") == std::string::npos) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << printed;
        printed.append(buffer, size_t(got));
    }
    for (int i = 0; i < 100 && !fs::exists(pidfile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const pid_t encoder = std::atoi(test::ReadFile(pidfile).c_str());
    ASSERT_GT(encoder, 0);
    ::kill(pid, SIGINT);  // Ctrl-C: Stop All
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, size_t(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_NE(printed.find("film.mkv: Stopped"), std::string::npos) << printed;
    EXPECT_NE(::kill(encoder, 0), 0) << "the encoder still runs";
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
    EXPECT_TRUE(fs::is_empty(dir_.file("dest")));
}

}  // namespace
}  // namespace korvane
