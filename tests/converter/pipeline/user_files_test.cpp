// Nothing of the user's is lost, and no failure passes as success: whole jobs over every
// arrangement of temp, source and destination folders, with files of the user's bearing every
// temp name, and with tools that die in the middle of their work.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/system_helpers.h"
#include "converter/batch/headless_window.h"
#include "converter/job/output_claim.h"
#include "converter/job/temp_files.h"
#include "converter/job/worker.h"
#include "converter/queue/job_record.h"
#include "converter/queue/source_deletion.h"
#include "file_snapshot.h"
#include "fixture_member.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Media made once for this file.
class Clips {
  public:
    // The clips are made on the first call and kept until the program ends, so ffmpeg runs once
    // however many tests ask, and not at all when none does.
    static Clips& Get() {
        static Clips clips;
        return clips;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

  private:
    Clips() {
        // The noise keeps the encoder from shrinking the plain test picture far below the bitrate
        // asked for. The film has to be big enough to come out in more than one part when a test
        // sets a split of 1024, and to be well over the 200000 bytes that the dying tools let
        // through.
        const std::vector<std::string> video = {
            "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=4,noise=alls=30:allf=t"};
        const std::vector<std::string> audio = {"-f", "lavfi", "-i",
                                                "sine=frequency=440:sample_rate=48000:duration=4"};
        // At 25 frames a second, a key frame every 5 frames means one each 0.2 s, so a piece cut
        // out of the stream at any packet can be decoded almost from its start.
        const std::vector<std::string> x264 = {"-pix_fmt",  "yuv420p", "-c:v", "libx264", "-preset",
                                               "ultrafast", "-b:v",    "4M",   "-g",      "5"};
        make("film.mkv", {video, audio, x264, {"-c:a", "ac3", "-b:a", "192k"}});
        make("film.ts", {video, audio, x264, {"-c:a", "ac3", "-b:a", "192k", "-f", "mpegts"}});
        // ffmpeg counts its own DTS encoder as experimental and refuses to run it without "-strict
        // -2".
        make("dts.mkv", {video, audio, x264, {"-c:a", "dca", "-strict", "-2", "-b:a", "1536k"}});
    }
    // Joins the pieces into one command line in the order given, with the output path last. ffmpeg
    // applies options to the file that follows them, so inputs must come before the codec options.
    void make(const std::string& name, const std::vector<std::vector<std::string>>& pieces) {
        std::vector<std::string> args;
        for (const auto& piece : pieces) {
            args.insert(args.end(), piece.begin(), piece.end());
        }
        args.push_back(dir_.file(name));
        // The failure is recorded and the constructor goes on to the other clips. It counts
        // against the test that asked for a clip first; later tests only find the file missing.
        if (!test::Ffmpeg(args)) {
            ADD_FAILURE() << "ffmpeg could not make " << name;
        }
    }
    test::TempDir dir_;
};

// Takes what follows the first "=", so "duration=4.000000" gives 4. Without any "=", find gives
// npos, npos + 1 wraps to 0 and the whole text is parsed, which for empty or non-numeric text
// gives 0. A missing or unreadable output therefore fails a comparison with 4 s instead of
// throwing.
double Duration(const std::string& path) {
    const std::string text = test::Ffprobe({"-show_entries", "format=duration", path});
    return std::atof(text.substr(text.find('=') + 1).c_str());
}

// Every file under root (work folders aside) with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    // The loop holds the iterator itself because only the iterator can be told not to descend into
    // a folder. Links to files count as regular files and are read through, while links to folders
    // are not entered. Empty folders leave no entry, so their coming or going does not show in the
    // map.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && it->path().filename().string().rfind(".korvane-work.", 0) == 0) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            files[it->path().string()] = ReadFile(it->path().string());
        }
    }
    return files;
}

// Looks at every depth, since a work folder may lie in the temp folder or in the destination, and
// matches on the start of the name alone.
bool HasWorkFolder(const std::string& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().rfind(".korvane-work.", 0) == 0) {
            return true;
        }
    }
    return false;
}

// A scratch installation: src, dest and a third folder, and a tool folder holding the real
// tools, where a test may put a stand-in script in place of one of them.
class JobFolders {
  public:
    JobFolders() {
        for (const char* name : {"src", "dest", "third", "tools"}) {
            fs::create_directories(dir_.file(name));
        }
        // The tools are linked one by one, not as a whole folder, so that standIn can swap a
        // single one and leave the rest real.
        for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
            fs::create_symlink(entry.path(), tools() + "/" + entry.path().filename().string());
        }
    }
    std::string src() const { return dir_.file("src"); }
    std::string dest() const { return dir_.file("dest"); }
    std::string third() const { return dir_.file("third"); }
    std::string tools() const { return dir_.file("tools"); }
    std::string root() const { return dir_.path(); }

    // Replaces a tool by a shell script; REAL in the script is the real tool's path.
    void standIn(const std::string& tool, const std::string& body) {
        const std::string path = tools() + "/" + tool;
        // The entry is a link to the real tool. Writing without removing it first would go through
        // the link and overwrite the real tool for every later test.
        fs::remove(path);
        // The script calls the tool by its full path in REAL, as its own name now leads back to
        // the script. The path stands in single quotes for the shell, so it may hold spaces but
        // not a single quote.
        WriteFile(path, "#!/bin/sh\nREAL='" + test::ToolsDir() + "/" + tool + "'\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }

  private:
    test::TempDir dir_;
};

class UserFilesTest : public ::testing::Test {
  protected:
    // Queues with settings_ as it stands, so a test fills in its folders first. The result is
    // dereferenced unchecked, so the path must be one the queue accepts.
    std::string queue(HeadlessWindow& window, const std::string& path) {
        return *doaddfile(window.queue(), path, settings_, false);
    }
    std::string status(HeadlessWindow& window, const std::string& key) {
        return window.queue().column(key, colStatus);
    }
    JobFolders folders_;
    JobSettings settings_;
};

// For each arrangement the test rebuilds the folders, queues all jobs into one run, and compares
// every file under the root before and after. Apart from the expected outputs, the two snapshots
// must be equal.
TEST_F(UserFilesTest, EveryFolderArrangementLeavesEveryUserFileAsItWas) {
    const std::string ts = ReadFile(Clips::Get().path("film.ts"));
    // A transport stream is made of 188-byte packets, so the cuts fall between packets. For
    // 2000320 bytes there are 10640 packets; a third is 3546 packets or 666648 bytes, and the last
    // piece takes the remaining 3548.
    const size_t third = ts.size() / 188 / 3 * 188;
    const std::string pieces[] = {ts.substr(0, third), ts.substr(third, third),
                                  ts.substr(2 * third)};
    struct Arrangement {
        std::string name;
        std::function<std::string(const JobFolders&)> temp;
    };
    const Arrangement arrangements[] = {
        {"temp = source folder", [](const JobFolders& f) { return f.src(); }},
        {"temp = destination folder", [](const JobFolders& f) { return f.dest(); }},
        {"temp = a third folder", [](const JobFolders& f) { return f.third(); }},
        // Its path cannot stand in a mux description: the job works through a link to it.
        {"temp with a double quote", [](const JobFolders& f) { return f.root() + "/te\"mp"; }},
    };
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        const std::string temp = arrangement.temp(folders_);
        // folders_ serves all arrangements, so whatever the one before left must go, or its
        // outputs would count as the user's files in the next snapshot. The temp folder is often
        // one of the first three and is then simply rebuilt twice; the one with the quote in its
        // name is first made here.
        for (const std::string& folder :
             {folders_.src(), folders_.dest(), folders_.third(), temp}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        settings_.tempdir = temp;
        settings_.destdir = folders_.dest();
        const std::string src = folders_.src();

        // A film with a file of the user's under every temp name beside it and in the temp
        // folder (the output's own name aside: an output of the same name is replaced).
        fs::copy_file(Clips::Get().path("film.mkv"), src + "/copy1080.mkv");
        for (std::string_view suffix : kTempSuffixes) {
            for (const std::string& folder : {src, temp}) {
                const std::string name = folder + "/copy1080" + std::string(suffix);
                // The two paths can only be equal when the temp folder is the destination and the
                // suffix is ".mpg". A file placed there would be replaced by the job's own output
                // and spoil the comparison.
                if (name != folders_.dest() + "/copy1080.mpg") {
                    WriteFile(name, "user's own " + std::string(suffix));
                }
            }
        }
        // Segment sets in every case of their extension, and one that starts at 0005.
        const std::vector<std::vector<std::string>> sets = {
            {"low.0000.ts", "low.0001.ts", "low.0002.ts"},
            {"UP.0000.TS", "UP.0001.TS", "UP.0002.TS"},
            {"Mix.0000.ts", "Mix.0001.TS", "Mix.0002.Ts"},
            {"x.0005.ts", "x.0006.ts", "x.0007.ts"},
        };
        for (const auto& set : sets) {
            // Each set must have no more names than there are pieces, which is three.
            for (size_t i = 0; i < set.size(); ++i) {
                WriteFile(src + "/" + set[i], pieces[i]);
            }
        }
        // An archive whose member's name is also a file of the user's in the temp folder.
        WriteFile(src + "/pack.rar",
                  test::StoredRar4({{"Inner.mkv", ReadFile(Clips::Get().path("film.mkv"))}})[0]);
        // The job for pack.rar is named after the member, not the archive. If it unpacked straight
        // into the temp folder it would land on this file, and the snapshots would differ.
        WriteFile(temp + "/Inner.mkv", "user's own Inner.mkv");
        // A 252-byte name: its run log's name would pass the 255-byte limit.
        const std::string longStem(248, 'L');
        // The stem's 248 bytes and ".mkv" make 252, and the output with ".mpg" is just as long, so
        // both fit. A name built by adding to the full source name has only 3 bytes left.
        fs::copy_file(Clips::Get().path("film.mkv"), src + "/" + longStem + ".mkv");
        // A source that fails, among the user's files.
        WriteFile(src + "/garbage.ts", std::string(5000, 'g'));

        HeadlessWindow window(folders_.tools(), temp);
        struct Job {
            std::string source, status, output;
        };
        // Only the first segment of each set is queued. A set that starts at 0000 loses its number
        // in the output's name, while x.0005 keeps it. An empty output means the job must leave no
        // file, which the comparison of the snapshots then proves.
        const std::vector<Job> jobs = {
            {"copy1080.mkv", "Completed", "copy1080.mpg"},
            {"low.0000.ts", "Completed", "low.mpg"},
            {"UP.0000.TS", "Completed", "UP.mpg"},
            {"Mix.0000.ts", "Completed", "Mix.mpg"},
            {"x.0005.ts", "Completed", "x.0005.mpg"},
            {"pack.rar", "Completed", "Inner.mpg"},
            {"garbage.ts", "Error parsing ts file!", ""},
            {longStem + ".mkv", "Completed", longStem + ".mpg"},
        };
        std::vector<std::string> keys;
        for (const Job& job : jobs) {
            keys.push_back(queue(window, src + "/" + job.source));
        }
        // Taken after queueing and right before the run, so that the comparison covers only what
        // the jobs themselves do.
        const std::map<std::string, std::string> before = Snapshot(folders_.root());
        window.runQueue(0);

        std::map<std::string, std::string> after = Snapshot(folders_.root());
        for (size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(status(window, keys[i]), jobs[i].status) << jobs[i].source;
            if (!jobs[i].output.empty()) {
                const std::string output = folders_.dest() + "/" + jobs[i].output;
                // All clips last 4 s, so film.ts can be the measure for every output. A set joined
                // with one segment missing would be about 1.3 s short, far outside the tolerance
                // of 0.3 s.
                EXPECT_NEAR(Duration(output), Duration(Clips::Get().path("film.ts")), 0.3)
                    << jobs[i].output;
                // Only the expected outputs are taken out. Any other new file stays in the map and
                // makes the comparison below fail.
                after.erase(output);
            }
        }
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of whole films on
        // failure. The loop after it names the files that changed or vanished; a file that came is
        // caught only here.
        EXPECT_TRUE(after == before) << "a file outside the work folders changed, came or went";
        for (const auto& [path, bytes] : before) {
            EXPECT_TRUE(after.count(path) == 1 && after[path] == bytes) << path;
        }
        EXPECT_FALSE(HasWorkFolder(folders_.root()));
        // No link made for the job outlives it.
        for (const auto& entry : fs::directory_iterator(TempFolderPath())) {
            // Links that point elsewhere may belong to other programs and are passed over.
            // read_symlink gives the stored target without following it, so a link left dangling
            // is found too.
            if (entry.is_symlink()) {
                EXPECT_EQ(fs::read_symlink(entry.path()).string().rfind(folders_.root(), 0),
                          std::string::npos)
                    << entry.path();
            }
        }
    }
}

TEST_F(UserFilesTest, AStoppedSplitMuxLeavesNoPartsAndTheNextRunTakesOnlyItsOwn) {
    settings_.tempdir = folders_.third();
    settings_.destdir = folders_.dest();
    // The muxer writes its parts and then hangs, as a long mux would, until the test stops it.
    folders_.standIn("tsmuxer",
                     "\"$REAL\" \"$@\"; code=$?\n"
                     "if [ $# -eq 2 ] && [ -e '" +
                         folders_.root() + "/hang' ]; then sleep 60; fi\nexit $code\n");
    WriteFile(folders_.root() + "/hang", "");
    const std::string source = folders_.src() + "/film.mkv";
    fs::copy_file(Clips::Get().path("film.mkv"), source);
    // A user's file in the destination that only looks like a part.
    WriteFile(folders_.dest() + "/other.mpg.split.1.ts", "user's own");

    const auto split = [&](HeadlessWindow& window) {
        const std::string key = queue(window, source);
        // The split is set on the job's row after queueing and before the run. It must be small
        // enough for this film to give at least two parts, as the stop below waits for the second.
        window.queue().setColumn(key, colSplit, "1024");
        return key;
    };
    {
        HeadlessWindow window(folders_.tools(), folders_.third());
        const std::string key = split(window);
        // Stop is pressed only once a tool is running and the second part is on disk; pressed
        // sooner, it would find no parts to clean up. The parts lie in a folder below the
        // destination, hence the recursive search. Checking stopproc keeps the button from being
        // pressed again.
        window.onEvents = [&] {
            Form1* worker = window.runningWorker();
            bool secondpart = false;
            for (const auto& entry : fs::recursive_directory_iterator(folders_.dest())) {
                secondpart = secondpart || entry.path().filename() == "output.split.2.ts";
            }
            if (worker && worker->runningprocid != 0 && !worker->stopproc && secondpart) {
                window.stopbtn();
            }
        };
        window.runQueue(0);
        EXPECT_EQ(status(window, key), "Stopped");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folders_.dest())) {
        left.push_back(entry.path().filename().string());
    }
    // The whole listing is compared, so neither a part nor a half-made output may remain beside
    // the user's file.
    EXPECT_EQ(left, std::vector<std::string>{"other.mpg.split.1.ts"});
    EXPECT_FALSE(HasWorkFolder(folders_.root()));

    // A file named like a part of a longer run: never adopted, and never removed, as it may
    // be the user's.
    WriteFile(folders_.dest() + "/film.mpg.split.9.ts", "stale part");
    fs::remove(folders_.root() + "/hang");
    HeadlessWindow window(folders_.tools(), folders_.third());
    const std::string key = split(window);
    window.runQueue(0);
    EXPECT_EQ(status(window, key), "Completed");
    std::string joined;
    // Counts up to the first gap in the numbers, so the joined stream holds only an unbroken run
    // of parts from 1 on.
    for (int n = 1; FileExists(folders_.dest() + "/film.part" + std::to_string(n) + ".mpg"); ++n) {
        joined += ReadFile(folders_.dest() + "/film.part" + std::to_string(n) + ".mpg");
    }
    // Had the stale part been taken over, it would come out as part 9. With, say, three real parts
    // the loop above stops at 4 and would never see it, so it is asked for by name.
    EXPECT_FALSE(FileExists(folders_.dest() + "/film.part9.mpg"));
    EXPECT_EQ(ReadFile(folders_.dest() + "/film.mpg.split.9.ts"), "stale part");
    EXPECT_EQ(ReadFile(folders_.dest() + "/other.mpg.split.1.ts"), "user's own");
    // Transport streams can be joined byte after byte, so the parts together must last as long as
    // the source. With no parts at all the file is empty, its duration reads as 0 and the check
    // fails.
    WriteFile(folders_.root() + "/joined.ts", joined);
    EXPECT_NEAR(Duration(folders_.root() + "/joined.ts"), Duration(source), 0.3);
}

TEST_F(UserFilesTest, AToolThatDiesFailsItsStepAndLeavesNothing) {
    // Each stand-in does part of the real work and then dies of a signal nobody sent it.
    struct Case {
        std::string name, clip, tool, script, status;
        bool nodtsinpcm = false;
    };
    // The real tool gets the first 200000 bytes, sees a normal end of input and may finish cleanly
    // with a short but well-formed result. The shell then kills itself, so only the way the
    // process ended tells that the step failed.
    const std::string partOfInput = "head -c 200000 | \"$REAL\" \"$@\"; kill -KILL $$\n";
    // With nodtsinpcm unset, dts.mkv goes through dtsinpcm; setting it sends the sound to aften
    // instead, which is why that case alone needs it. The muxer case lets the real mux finish
    // before dying, so even a whole output must not count as success.
    const Case cases[] = {
        {"pipe producer", "dts.mkv", "mencoder",
         // Only the run that decodes into the pipe dies.
         "case \" $* \" in *' -o - '*) \"$REAL\" \"$@\" | head -c 200000; kill -SEGV $$;; esac\n"
         "exec \"$REAL\" \"$@\"\n",
         "Error patching DTS"},
        {"pipe consumer dtsinpcm", "dts.mkv", "dtsinpcm", partOfInput, "Error patching DTS"},
        {"pipe consumer aften", "dts.mkv", "aften", partOfInput, "Error converting to AC3", true},
        {"muxer", "film.mkv", "tsmuxer",
         "\"$REAL\" \"$@\"; code=$?\n[ $# -eq 2 ] && kill -SEGV $$\nexit $code\n",
         "Muxing Failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolders folders;
        folders.standIn(c.tool, c.script);
        settings_.tempdir = folders.third();
        settings_.destdir = folders.dest();
        // Assigned in every case, since settings_ outlives the loop and the aften case would
        // otherwise pass its value on to the muxer case.
        settings_.nodtsinpcm = c.nodtsinpcm;
        const std::string source = folders.src() + "/" + c.clip;
        fs::copy_file(Clips::Get().path(c.clip), source);
        HeadlessWindow window(folders.tools(), folders.third());
        const std::string key = queue(window, source);
        window.runQueue(0);
        EXPECT_EQ(status(window, key), c.status);
        EXPECT_TRUE(fs::is_empty(folders.dest())) << "output left";
        EXPECT_TRUE(fs::is_empty(folders.third())) << "temp files left";
        EXPECT_EQ(ReadFile(source), ReadFile(Clips::Get().path(c.clip)));
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// What each arrangement leaves: every file outside korvane's work folders, by its bytes.
class OwnOutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record of outputs korvane made goes to a state folder of the test's own.
        const char* old = std::getenv("XDG_STATE_HOME");
        // The value is copied because the setenv that follows may invalidate the pointer from
        // getenv. An empty optional means the variable was unset, which TearDown must tell apart
        // from set but empty.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_STATE_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    // Types "1" and "2" ask for an AVCHD tree and "0" for a plain file. With skip on, a job whose
    // output already exists ends as "Skipped"; a redo has to turn it off.
    std::string add(HeadlessWindow& window, const std::string& source, bool deletefile,
                    const std::string& type = "0", bool skip = true) {
        const std::string key = *doaddfile(window.queue(), source, settings_, deletefile);
        window.queue().setColumn(key, colOutputType, type);
        window.queue().setColumn(key, colIgnoreConverted, skip ? "1" : "0");
        return key;
    }
    test::TempDir state_;
    std::optional<std::string> saved_;
    JobSettings settings_;
};

TEST_F(OwnOutputsTest, NoJobDeletesOrReplacesWhatIsNotItsOwn) {
    const std::string film = ReadFile(Clips::Get().path("film.mkv"));
    // The sets gone and added are exact: a path that is missing from them or too many in them
    // fails the case. No case may change a file, so there is no set for that.
    struct Case {
        std::string name;
        std::function<void(JobFolders&)> arrange;
        std::vector<std::string> sources;  // under src, queued in this order
        bool deletefile;
        std::string type;
        std::vector<std::string> statuses;
        std::set<std::string> gone;   // paths under root
        std::set<std::string> added;  // paths under root
    };
    const Case cases[] = {
        {"the user's files named like intermediates",
         [](JobFolders& f) {
             for (const char* name : {"film.mpg.ts", "film.mpg.m2ts", "film.mpg.split.7.m2ts"}) {
                 WriteFile(f.dest() + "/" + name, std::string("user's own ") + name);
             }
         },
         {"film.mkv"},
         false,
         "0",
         {"Completed"},
         {},
         {"dest/film.mpg"}},
        {"two films of one name in one run",
         [&](JobFolders& f) {
             // Both sources would give 01.mpg. The second must take a free name instead of
             // replacing the first one's output, and since each then has an output of its own,
             // both sources may be deleted.
             fs::create_directories(f.src() + "/S01");
             fs::create_directories(f.src() + "/S02");
             WriteFile(f.src() + "/S01/01.mkv", film);
             WriteFile(f.src() + "/S02/01.mkv", film);
         },
         {"S01/01.mkv", "S02/01.mkv"},
         true,
         "0",
         {"Completed", "Completed, saved as 01 (2).mpg"},
         {"src/S01/01.mkv", "src/S02/01.mkv"},
         {"dest/01.mpg", "dest/01 (2).mpg"}},
        {"skipped for another film's output",
         [&](JobFolders& f) {
             // The source is marked for deletion, but the file found under the output's name was
             // not made from it. The job skips, and the source has to stay.
             WriteFile(f.src() + "/film.mkv", film);
             WriteFile(f.dest() + "/film.mpg", "another film's output");
         },
         {"film.mkv"},
         true,
         "0",
         {"Skipped"},
         {},
         {}},
        {"the user's own tree where the AVCHD tree would go",
         [&](JobFolders& f) {
             WriteFile(f.src() + "/film.mkv", film);
             fs::create_directories(f.dest() + "/film/BDMV/STREAM");
             fs::create_directories(f.dest() + "/film/CERTIFICATE");
             WriteFile(f.dest() + "/film/BDMV/STREAM/00000.m2ts", "user's clip");
             WriteFile(f.dest() + "/film/CERTIFICATE/id.bdmv", "user's id");
         },
         {"film.mkv"},
         true,
         "1",
         {std::string(kForeignFolderStatus)},
         {},
         {}},
        {"a link where the AVCHD tree would go",
         [&](JobFolders& f) {
             // The link leads to the third folder, so a tree written to dest/film would land
             // there, on top of the clip placed at the very path a tree of type "2" would use.
             WriteFile(f.src() + "/film.mkv", film);
             fs::create_directories(f.third() + "/AVCHD/BDMV/STREAM");
             WriteFile(f.third() + "/AVCHD/BDMV/STREAM/00000.MTS", "user's clip");
             fs::create_directory_symlink(f.third(), f.dest() + "/film");
         },
         {"film.mkv"},
         true,
         "2",
         {std::string(kForeignFolderStatus)},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolders folders;
        // Supplies the film for cases whose arrange step does not write it, such as the first one.
        // The others write the same bytes over it.
        if (!FileExists(folders.src() + "/film.mkv") &&
            c.sources == std::vector<std::string>{"film.mkv"}) {
            WriteFile(folders.src() + "/film.mkv", film);
        }
        c.arrange(folders);
        settings_.tempdir = folders.third();
        settings_.destdir = folders.dest();
        HeadlessWindow window(folders.tools(), folders.third());
        // Deleting a source goes through this hook, which passes the job's key on to dodelete. The
        // case of the two films relies on it for its gone set.
        window.onDelete = [&](const std::string& key) {
            dodelete(window.queue(), key, folders.root());
        };
        std::vector<std::string> keys;
        for (const std::string& source : c.sources) {
            keys.push_back(add(window, folders.src() + "/" + source, c.deletefile, c.type));
        }
        const test::FileSnapshot before = test::Snapshot(folders.root());
        window.runQueue(0);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(window.queue().column(keys[i], colStatus), c.statuses[i]) << c.sources[i];
        }
        test::FileSnapshot after = test::Snapshot(folders.root());
        const std::string root = folders.root() + "/";
        // Paths inside work folders are dropped, so this test judges only files outside them.
        std::erase_if(after, [](const auto& entry) {
            return entry.first.find(".korvane-work.") != std::string::npos;
        });
        const test::SnapshotDiff diff = test::Compare(before, after);
        EXPECT_EQ(diff.gone, c.gone);
        EXPECT_EQ(diff.changed, std::set<std::string>{});
        EXPECT_EQ(diff.added, c.added);
    }
}

// A redo over an earlier output that fails, and one that is stopped: the earlier output (one
// file, split parts, an AVCHD tree) stays byte for byte.
TEST_F(OwnOutputsTest, ARedoThatFailsOrIsStoppedLeavesTheEarlierOutput) {
    struct Case {
        std::string name, type, split, mode, status;
    };
    const Case cases[] = {
        {"file, failed", "0", "0", "fail", "Muxing Failed!"},
        {"split parts, failed", "0", "1024", "fail", "Muxing Failed!"},
        {"AVCHD tree, failed", "1", "0", "fail", "Muxing Failed!"},
        {"file, stopped", "0", "0", "stop", "Stopped"},
        {"split parts, stopped", "0", "1024", "stop", "Stopped"},
        {"AVCHD USB tree, stopped", "2", "0", "stop", "Stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolders folders;
        folders.standIn("tsmuxer",
                        "\"$REAL\" \"$@\"; code=$?\n"
                        "if [ $# -eq 2 ] && [ -e '" +
                            folders.root() +
                            "/mode' ]; then\n"
                            "  case $(cat '" +
                            folders.root() +
                            "/mode') in\n"
                            "  fail) exit 1;;\n"
                            "  stop) touch '" +
                            folders.root() +
                            "/muxed'; sleep 60;;\n"
                            "  esac\nfi\nexit $code\n");
        fs::copy_file(Clips::Get().path("film.mkv"), folders.src() + "/film.mkv");
        settings_.tempdir = folders.third();
        settings_.destdir = folders.dest();
        // Each run gets a new window and queue, so the second one can know of the first only
        // through what is on disk.
        const auto run = [&](const std::string& expected) {
            HeadlessWindow window(folders.tools(), folders.third());
            const std::string key = add(window, folders.src() + "/film.mkv", false, c.type, false);
            window.queue().setColumn(key, colSplit, c.split);
            window.onEvents = [&] {
                Form1* worker = window.runningWorker();
                if (worker && worker->runningprocid != 0 && !worker->stopproc &&
                    FileExists(folders.root() + "/muxed")) {
                    window.stopbtn();
                }
            };
            window.runQueue(0);
            EXPECT_EQ(window.queue().column(key, colStatus), expected);
        };
        run("Completed");
        const test::FileSnapshot earlier = test::Snapshot(folders.dest());
        // If the first run had left nothing, the comparison at the end would hold without proving
        // anything.
        ASSERT_FALSE(earlier.empty());
        WriteFile(folders.root() + "/mode", c.mode);
        run(c.status);
        test::FileSnapshot after = test::Snapshot(folders.dest());
        std::erase_if(after, [](const auto& entry) {
            return entry.first.find(".korvane-work.") != std::string::npos;
        });
        const test::SnapshotDiff diff = test::Compare(earlier, after);
        EXPECT_TRUE(diff.gone.empty() && diff.changed.empty() && diff.added.empty())
            << "gone " << diff.gone.size() << ", changed " << diff.changed.size() << ", added "
            << diff.added.size();
    }
}

}  // namespace
}  // namespace korvane
