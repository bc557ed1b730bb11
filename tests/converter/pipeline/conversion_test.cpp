// Whole jobs through the real pipeline: the worker, the real tool kit, media made by ffmpeg,
// results checked with ffprobe and ffmpeg.

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "tests/support/test_media.h"
#include "tests/support/test_support.h"
#include "tests/tools/unrar/fixture_member.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Takes the text after the first '=' of the ffprobe output, so "duration=10.5" gives 10.5 seconds.
// Without an '=', npos + 1 wraps to 0 and the whole text goes to atof, which returns 0 for
// anything that isn't a number.
double Duration(const std::string& path) {
    const std::string text = test::Ffprobe({"-show_entries", "format=duration", path});
    return std::atof(text.substr(text.find('=') + 1).c_str());
}

// 188 or 192: the distance between the first two sync bytes.
int PacketSize(const std::string& path) {
    // 400 bytes cover the second sync byte of either layout, at offset 188 or 196.
    const std::string head = ReadFile(path).substr(0, 400);
    // A 192-byte packet has 4 bytes in front of its sync byte, which puts the first two at 4 and 4
    // + 192 = 196. The size test comes first so that a short file is never indexed past its end.
    if (head.size() > 196 && head[4] == 0x47 && head[196] == 0x47) {
        return 192;
    }
    if (head.size() > 188 && head[0] == 0x47 && head[188] == 0x47) {
        return 188;
    }
    // Neither layout fits. 0 equals neither expected size, so the caller's comparison fails.
    return 0;
}

// Decodes the whole file and throws the frames away. With -xerror ffmpeg stops at an error instead
// of carrying on, so damage in the middle of a file counts too.
bool Plays(const std::string& path) {
    return test::Ffmpeg({"-xerror", "-i", path, "-f", "null", "-"});
}

// Gives each test its own source, destination and temp folders and a window with a queue. The
// usual order is copy() to place a source, queue() to add it, run() to work through the queue,
// then column() and saw() to look at the results.
class ConversionTest : public ::testing::Test {
  public:
    // The window is handed the temp path before the folder exists; the body creates it before any
    // job can run. Each test may still change settings_ before it queues a file.
    ConversionTest() : window_(test::ToolsDir(), dir_.file("temp")) {
        fs::create_directories(src());
        fs::create_directories(dest());
        fs::create_directories(temp());
        settings_.tempdir = temp();
        settings_.destdir = dest();
    }
    std::string src() const { return dir_.file("src"); }
    std::string dest() const { return dir_.file("dest"); }
    std::string temp() const { return dir_.file("temp"); }

    // Jobs work on a copy, which keeps the shared media out of their reach. copy_file throws if
    // the target exists, so a name can be used only once per test.
    std::string copy(const std::string& media, const std::string& name) {
        const std::string to = src() + "/" + name;
        fs::copy_file(test::MediaFile(media), to);
        return to;
    }
    // Returns the job's key, which column() and setColumn() take. settings_ is passed in here, so
    // changes meant for a job must be made before this call.
    std::string queue(const std::string& path) {
        return *doaddfile(window_.queue(), path, settings_, false);
    }
    std::string column(const std::string& key, int col) { return window_.queue().column(key, col); }
    void run() {
        // The observer is told which row and column changed and keeps each status text as it
        // appears. This is how passing states such as "Muxing" can be checked after the final
        // status has replaced them. statuses_ isn't cleared, so it adds up over several runs in
        // one test.
        window_.queue().setObserver([&](int position, int col) {
            if (col == colStatus) {
                statuses_.push_back(window_.queue().column(position, colStatus));
            }
        });
        window_.runQueue(0);
    }
    // Compares the whole status text, not a part of it.
    bool saw(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }

    // Must stay declared before window_: members are initialised in this order, and the window's
    // constructor argument comes from dir_.
    test::TempDir dir_;
    HeadlessWindow window_;
    JobSettings settings_;
    std::vector<std::string> statuses_;
};

TEST_F(ConversionTest, AnMkvThePlayerTakesIsCopiedInBothPacketFormats) {
    // Both passes use the same window and queue, so the names differ to keep sources and outputs
    // apart.
    for (bool oldformat : {false, true}) {
        settings_.usem2ts = oldformat;
        const std::string name = oldformat ? "Old Format.mkv" : "New Format.mkv";
        const std::string key = queue(copy("film.mkv", name));
        run();
        // A fatal check, because the ones after it read the output file. The statuses seen so far
        // are printed to show how far the job got.
        ASSERT_EQ(column(key, colStatus), "Completed") << ::testing::PrintToString(statuses_);
        EXPECT_EQ(column(key, colTranscode), "No");
        const std::string output =
            dest() + "/" + (oldformat ? "Old Format" : "New Format") + ".mpg";
        const std::string streams = test::Ffprobe({"-show_entries", "stream=codec_name", output});
        EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
        EXPECT_NE(streams.find("codec_name=ac3"), std::string::npos) << streams;
        EXPECT_NEAR(Duration(output), Duration(test::MediaFile("film.mkv")), 0.2);
        EXPECT_EQ(PacketSize(output), oldformat ? 192 : 188);
        EXPECT_TRUE(Plays(output));
        // Checked inside the loop so that leftovers of the first job aren't mixed up with those of
        // the second.
        EXPECT_TRUE(fs::is_empty(temp()));
    }
    EXPECT_TRUE(saw("Processing"));
    EXPECT_TRUE(saw("Muxing"));
}

TEST_F(ConversionTest, ASplitOutputComesInNamedPartsUnderTheSize) {
    const std::string key = queue(copy("film.mkv", "film.mkv"));
    window_.queue().setColumn(key, colSplit, "1024");  // 1 MiB: the muxer gets 1000 KiB parts
    run();
    ASSERT_EQ(column(key, colStatus), "Completed") << ::testing::PrintToString(statuses_);
    std::string joined;
    int parts = 0;
    // Parts count from 1 without gaps; the loop ends at the first missing number.
    for (int n = 1; FileExists(dest() + "/film.part" + std::to_string(n) + ".mpg"); ++n) {
        const std::string part = dest() + "/film.part" + std::to_string(n) + ".mpg";
        EXPECT_LE(BigFileSize(part), 1000 * 1024) << part;
        EXPECT_EQ(PacketSize(part), 188);
        // Transport stream packets can be joined byte for byte, so the parts in order should give
        // back the whole film. The duration and decoding checks on the joined file then show that
        // nothing was lost at the cuts.
        joined += ReadFile(part);
        ++parts;
    }
    // Also catches the case where the loop found no part and so checked nothing.
    EXPECT_GE(parts, 2);
    EXPECT_FALSE(FileExists(dest() + "/film.mpg"));
    WriteFile(dir_.file("joined.ts"), joined);
    EXPECT_NEAR(Duration(dir_.file("joined.ts")), Duration(test::MediaFile("film.mkv")), 0.2);
    EXPECT_TRUE(Plays(dir_.file("joined.ts")));
    EXPECT_EQ(column(key, colSplit), "1000");  // the size the muxer was given, in KiB
}

// A tool folder like the build's whose muxer blanks the bytes the LPCM mark covers in every
// part it writes: the muxer's own PAT header happens to equal the mark, so only with the muxer's
// bytes wiped does a part show whether the job itself marked it.
std::string ToolsWithMarkWipingMuxer(const std::string& folder) {
    fs::create_directories(folder);
    // Everything but the muxer is linked to the real tool; the name left out is filled by the
    // script below.
    for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
        if (entry.path().filename() != "tsmuxer") {
            fs::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
        }
    }
    const std::string muxer = folder + "/tsmuxer";
    // The script runs the real muxer with the same arguments and passes on its exit code if it
    // fails. Python then takes the second argument, splits off the extension and looks for
    // "<stem>.split.*<ext>". It overwrites 4 bytes at offsets 4 and 64, or at 8 and 68 in 192-byte
    // files. The quoted 'END' keeps the shell from expanding anything in the Python text, and
    // glob.escape lets the stem hold characters such as brackets.
    WriteFile(muxer,
              "#!/bin/sh\n"
              "'" +
                  test::ToolPath("tsmuxer") +
                  "' \"$@\" || exit $?\n"
                  "exec python3 - \"$2\" <<'END'\n"
                  "import glob, os, sys\n"
                  "stem, ext = os.path.splitext(sys.argv[1])\n"
                  "for part in glob.glob(glob.escape(stem) + '.split.*' + ext):\n"
                  "    with open(part, 'r+b') as f:\n"
                  "        head = f.read(197)\n"
                  "        shift = 4 if head[4] == 0x47 and head[196] == 0x47 else 0\n"
                  "        for at in (4 + shift, 64 + shift):\n"
                  "            f.seek(at)\n"
                  "            f.write(b'\\x5a' * 4)\n"
                  "END\n");
    // A newly written file isn't executable, and the job has to be able to start this one.
    fs::permissions(muxer, fs::perms::owner_all);
    return folder;
}

TEST_F(ConversionTest, SplitPartsWithLpcmAudioAreMarkedAndStillRead) {
    // The tool folder is fixed when a window is built, so this test needs its own. queue(), run()
    // and column() work on window_, which is why the calls are made directly here.
    HeadlessWindow window(ToolsWithMarkWipingMuxer(dir_.file("tools")), temp());
    for (bool oldformat : {false, true}) {
        settings_.usem2ts = oldformat;
        const std::string name = oldformat ? "old" : "new";
        const std::string key =
            *doaddfile(window.queue(), copy("dts.mkv", name + ".mkv"), settings_, false);
        window.queue().setColumn(key, colSplit, "1024");
        window.runQueue(0);
        ASSERT_EQ(window.queue().column(key, colStatus), "Completed") << name;
        int parts = 0;
        for (int n = 1;; ++n) {
            const std::string part = dest() + "/" + name + ".part" + std::to_string(n) + ".mpg";
            if (!FileExists(part)) {
                break;
            }
            ++parts;
            // The mark sits over the first PAT: 4 bytes further in a 192-byte file.
            const std::string head = ReadFile(part).substr(0, 80);
            const size_t at = oldformat ? 8 : 4;
            // The length is given because the literal starts with zero bytes, at which a plain C
            // string would end.
            EXPECT_EQ(head.substr(at, 4), std::string("\x00\x00\xB0\x11", 4)) << part;
            // The second marked spot lies 60 bytes after the first, at 64 or 68. The latter ends
            // at byte 71, within the 80 read.
            EXPECT_EQ(head.substr(at + 60, 4), std::string(4, '\xFF')) << part;
            // Run directly to get the error text as well: at this log level, anything on stderr is
            // a complaint about the part.
            const test::RunResult probe =
                test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_streams", part});
            EXPECT_EQ(probe.exitCode, 0) << part;
            EXPECT_EQ(probe.err, "") << part;
            EXPECT_NE(probe.out.find("codec_name=pcm_bluray"), std::string::npos) << part;
            EXPECT_TRUE(Plays(part)) << part;
        }
        EXPECT_GE(parts, 2) << name;
    }
}

TEST_F(ConversionTest, RarSourcesSingleAndInVolumesAreExtractedAndConverted) {
    const std::string mkv = ReadFile(test::MediaFile("film.mkv"));
    struct Case {
        std::string first;
        test::Volumes volumes;
        std::vector<std::string> names;
    };
    // The + 1 rounds the volume size up so that the last volume takes the remainder. For 301
    // bytes, 301 / 3 + 1 = 101 gives volumes of 101, 101 and 99, while 100 would leave one byte
    // for a fourth.
    const Case cases[] = {
        {"single.rar", test::StoredRar4({{"Single Film.mkv", mkv}}), {"single.rar"}},
        {"set.part1.rar",
         test::StoredRar4({{"folder/Set Film.mkv", mkv}}, mkv.size() / 3 + 1),
         {"set.part1.rar", "set.part2.rar", "set.part3.rar"}},
        {"old.rar",
         test::StoredRar4({{"Old Film.mkv", mkv}}, mkv.size() / 2 + 1),
         {"old.rar", "old.r00"}},
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) {
        // Guards the indexing below, as names and volumes are paired by position.
        ASSERT_EQ(c.volumes.size(), c.names.size()) << c.first;
        for (size_t i = 0; i < c.names.size(); ++i) {
            WriteFile(src() + "/" + c.names[i], c.volumes[i]);
        }
        // Only the first volume is queued; the job has to find the others beside it.
        keys.push_back(queue(src() + "/" + c.first));
    }
    run();
    // Same order as the cases. Outputs are named after the MKV inside the archive, without its
    // folder, and not after the rar.
    const char* outputs[] = {"Single Film.mpg", "Set Film.mpg", "Old Film.mpg"};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(column(keys[i], colStatus), "Completed") << cases[i].first;
        EXPECT_TRUE(Plays(dest() + "/" + outputs[i])) << outputs[i];
    }
    EXPECT_TRUE(saw("Unraring"));
    EXPECT_TRUE(fs::is_empty(temp()));  // the extracted MKVs went with the temp files
}

TEST_F(ConversionTest, RecordingSegmentsAreJoinedAndASingleRecordingIsMuxedDirectly) {
    const std::string ts = ReadFile(test::MediaFile("film.ts"));
    // Dividing by 188 before 3 cuts on a packet boundary. 1880 bytes are 10 packets, 10 / 3 = 3,
    // so the segments hold 564, 564 and 752 bytes, the last one taking the remainder.
    const size_t third = ts.size() / 188 / 3 * 188;
    WriteFile(src() + "/rec.0000.ts", ts.substr(0, third));
    WriteFile(src() + "/rec.0001.ts", ts.substr(third, third));
    WriteFile(src() + "/rec.0002.ts", ts.substr(2 * third));
    // Only the first segment is queued, and the output drops the segment number: rec.mpg.
    const std::string joined = queue(src() + "/rec.0000.ts");
    const std::string single = queue(copy("film.ts", "single.ts"));
    run();
    EXPECT_EQ(column(joined, colStatus), "Completed") << ::testing::PrintToString(statuses_);
    EXPECT_EQ(column(single, colStatus), "Completed");
    EXPECT_TRUE(saw("Joining"));
    // Both jobs report into the same list, so a count of one shows that the single recording
    // skipped the joining step.
    EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "Joining"), 1);
    for (const char* name : {"rec.mpg", "single.mpg"}) {
        EXPECT_NEAR(Duration(dest() + "/" + name), Duration(test::MediaFile("film.ts")), 0.2)
            << name;
        EXPECT_TRUE(Plays(dest() + "/" + name)) << name;
    }
    EXPECT_EQ(column(joined, colTranscode), "No");
    EXPECT_TRUE(fs::is_empty(temp()));
}

TEST_F(ConversionTest, ATempFolderSharedWithSourceOrDestinationLosesNothing) {
    // The temp files "film.mpg" and "rec.ts" are then the output and the source themselves.
    settings_.tempdir = dest();
    const std::string film = queue(copy("film.mkv", "film.mkv"));
    run();
    EXPECT_EQ(column(film, colStatus), "Completed") << ::testing::PrintToString(statuses_);
    // The output has to survive the clearing of temp files in the same folder.
    EXPECT_TRUE(Plays(dest() + "/film.mpg"));

    settings_.tempdir = src();
    const std::string recording = copy("film.ts", "rec.ts");
    const std::string before = ReadFile(recording);
    const std::string rec = queue(recording);
    run();
    EXPECT_EQ(column(rec, colStatus), "Completed") << ::testing::PrintToString(statuses_);
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole recordings.
    EXPECT_TRUE(ReadFile(recording) == before);
    EXPECT_TRUE(Plays(dest() + "/rec.mpg"));
}

TEST_F(ConversionTest, NamesWithQuotesDollarsTicksAndAccentsConvert) {
    // Quotes, a dollar sign and backticks would be changed or run by a shell, " -x" could be taken
    // for an option, and \xC3\xA9 is an accented e in UTF-8.
    const std::string name = "A \"quoted\" $HOME `id` fil\xC3\xA9 -x.mkv";
    const std::string key = queue(copy("film.mkv", name));
    run();
    EXPECT_EQ(column(key, colStatus), "Completed") << ::testing::PrintToString(statuses_);
    EXPECT_TRUE(Plays(dest() + "/A \"quoted\" $HOME `id` fil\xC3\xA9 -x.mpg"));
    EXPECT_TRUE(fs::is_empty(temp()));
}

TEST_F(ConversionTest, EveryFailureEndsCleanly) {
    const std::string mkv = ReadFile(test::MediaFile("film.mkv"));
    // One source that must fail and the exact status it must end with. make receives the test so
    // that it can write into its source folder.
    struct Case {
        std::string name;
        std::function<std::string(ConversionTest&)> make;  // the source path to queue
        std::string status;
        std::string transcode = "Automatic";
    };
    const std::vector<Case> cases = {
        {"missing", [](ConversionTest& t) { return t.src() + "/missing.mkv"; },
         "Source File does not exist"},
        {"no mkv in rar",
         [](ConversionTest& t) {
             WriteFile(t.src() + "/notes.rar", test::StoredRar4({{"notes.txt", "hello"}})[0]);
             return t.src() + "/notes.rar";
         },
         "Cannot find any MKV file inside rar."},
        {"damaged rar",
         [&mkv](ConversionTest& t) {
             std::string rar = test::StoredRar4({{"Damaged.mkv", mkv}})[0];
             // Changes one byte in the middle of the archive. The film is stored uncompressed, so
             // this falls in its data and leaves the headers readable.
             rar[rar.size() / 2] ^= 0x5A;
             WriteFile(t.src() + "/damaged.rar", rar);
             return t.src() + "/damaged.rar";
         },
         "Unable to extract rar file. (Corrupted?)"},
        {"garbage ts",
         [](ConversionTest& t) {
             // A lowercase 'g' is 0x67, not the sync byte 0x47, so there is no packet to find.
             WriteFile(t.src() + "/garbage.ts", std::string(5000, 'g'));
             return t.src() + "/garbage.ts";
         },
         "Error parsing ts file!"},
        {"mjpeg", [](ConversionTest& t) { return t.copy("mjpeg.mkv", "mjpeg.mkv"); },
         "Unsupported Video Codec: MJPEG"},
        {"alac",
         [](ConversionTest& t) {
             const std::string path = t.src() + "/alac.mkv";
             EXPECT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:d=1",
                                       "-f", "lavfi", "-i", "sine=d=1:sample_rate=48000", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-c:a", "alac", path}));
             return path;
         },
         "Unsupported Audio Codec: ALAC"},
        {"dts ts",
         [](ConversionTest& t) {
             const std::string path = t.src() + "/dts.ts";
             // ffmpeg's DTS encoder is experimental and is refused without "-strict -2".
             EXPECT_TRUE(
                 test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:d=1", "-f",
                               "lavfi", "-i", "sine=d=1:sample_rate=48000", "-c:v", "libx264",
                               "-preset", "ultrafast", "-c:a", "dca", "-strict", "-2", path}));
             return path;
         },
         "Unsupported Audio Codec: DTS"},
        {"no video", [](ConversionTest& t) { return t.copy("novideo.mkv", "novideo.mkv"); },
         "No valid video track found!"},
        {"no audio", [](ConversionTest& t) { return t.copy("noaudio.mkv", "noaudio.mkv"); },
         "No valid audio track found!"},
        {"many refs", [](ConversionTest& t) { return t.copy("manyrefs.mkv", "manyrefs.mkv"); },
         "Transcoding Required: Not L4.1 Compliant", "Never"},
    };
    std::vector<std::pair<std::string, std::string>> queued;  // key, source
    for (const Case& c : cases) {
        const std::string source = c.make(*this);
        // Set again for each case, so that "Never" applies only to the case that asks for it.
        settings_.transcode = c.transcode == "Never" ? 2 : 0;
        queued.emplace_back(queue(source), source);
    }
    std::map<std::string, std::string> before;
    for (const auto& [key, source] : queued) {
        // Taken after all sources are made and before the run. A missing file counts as empty,
        // which lets the "missing" case use the same comparison.
        before[source] = FileExists(source) ? ReadFile(source) : "";
    }
    run();
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [key, source] = queued[i];
        EXPECT_EQ(column(key, colStatus), cases[i].status) << cases[i].name;
        EXPECT_EQ(FileExists(source) ? ReadFile(source) : "", before[source]) << cases[i].name;
    }
    // Checked once for all cases, so a leftover here may come from any of the jobs.
    EXPECT_TRUE(fs::is_empty(temp())) << "temp files left";
    EXPECT_TRUE(fs::is_empty(dest())) << "output left";
}

TEST_F(ConversionTest, ADestinationWithoutRoomEndsTheJobBeforeAnythingIsWritten) {
    const std::string small = dir_.file("small");
    fs::create_directories(small);
    // A 256 KiB tmpfs is a real file system with too little room for the film. Without the right
    // to mount one, the test is skipped.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    settings_.destdir = small;
    const std::string key = queue(copy("film.mkv", "film.mkv"));
    run();
    const std::string status = column(key, colStatus);
    // rfind with position 0 matches only at the start. The free space that follows isn't compared,
    // as it depends on the file system.
    EXPECT_EQ(status.rfind("Insufficient Disk Space on Drive " + small + ", You have ", 0), 0u)
        << status;
    // The decision step asks for room for the copied source first.
    const std::string need = FormatSize(BigFileSize(src() + "/film.mkv"));
    // " you need " is 10 characters long, so the tail compared is those plus the size. A need of
    // "1.5 MB", for example, would compare the last 16.
    EXPECT_EQ(status.substr(status.size() - need.size() - 10), " you need " + need) << status;
    EXPECT_TRUE(fs::is_empty(small));
    EXPECT_TRUE(fs::is_empty(temp()));
    ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace korvane
