// Sources deleted after a real conversion, for each kind of source, through the window's queue
// with the real pipeline and tool kit. Everything that is not the source set stays as it was.

#include <QPushButton>

#include <filesystem>
#include <set>

#include "file_snapshot.h"
#include "fixture_member.h"
#include "window_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs the window tests' setup with the real tools linked into the program folder, so a queued job
// makes a real output before its source is deleted. The links are put in place by the constructor,
// before a test starts its window.
class DeletionRunTest : public test::WindowTest {
  protected:
    DeletionRunTest() {
        fs::remove(dir_.file("program/tools/tsmuxer"));
        for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
            const std::string tool = dir_.file("program/tools/") + entry.path().filename().string();
            fs::remove(tool);  // the stand-ins of the window tests make way for the real tools
            fs::create_symlink(fs::canonical(entry.path()), tool);
        }
    }
    // Makes a two-second clip with picture and sound and returns its bytes. The file itself is
    // deleted again, so it does not turn up in the test's snapshots.
    std::string Media(const std::string& format) {
        const std::string path = dir_.file("media." + format);
        std::vector<std::string> args = {
            "-f",       "lavfi",     "-i",   "testsrc=size=320x240:rate=25:duration=2",
            "-f",       "lavfi",     "-i",   "sine=duration=2",
            "-pix_fmt", "yuv420p",   "-c:v", "libx264",
            "-preset",  "ultrafast", "-c:a", "ac3"};
        // The format option has to come before the output path, as ffmpeg applies options to the
        // file named after them.
        if (format == "ts") {
            args.insert(args.end(), {"-f", "mpegts"});
        }
        args.push_back(path);
        EXPECT_TRUE(test::Ffmpeg(args));
        std::string bytes = test::ReadFile(path);
        fs::remove(path);
        return bytes;
    }
};

TEST_F(DeletionRunTest, EachKindOfSourceGoesAfterItsConversionAndNothingElse) {
    auto window = StartInstalled();
    const std::string mkv = Media("mkv");
    const std::string ts = Media("ts");
    test::WriteFile(src("film.mkv"), mkv);
    test::WriteFile(src("keep.mkv"), mkv);
    // Half the size plus one gives exactly two volumes for odd sizes too: 1001 bytes split as 501
    // and 500, where a limit of 500 would need a third.
    const test::Volumes rar = test::StoredRar4({{"Set Film.mkv", mkv}}, mkv.size() / 2 + 1);
    ASSERT_EQ(rar.size(), 2u);
    test::WriteFile(src("set.part1.rar"), rar[0]);
    test::WriteFile(src("set.part2.rar"), rar[1]);
    test::WriteFile(src("set.part1.rar.txt"), "notes about the set");
    // Cuts the stream on a boundary between 188-byte transport stream packets. With 101 packets,
    // 101 / 2 is 50, so the first segment gets 9400 bytes and no packet is torn.
    const size_t half = ts.size() / 188 / 2 * 188;
    test::WriteFile(src("rec.0000.ts"), ts.substr(0, half));
    test::WriteFile(src("rec.0001.ts"), ts.substr(half));
    // Shares the start of its name with the recording but is no numbered segment, so it must
    // survive, like the text file named after the RAR set.
    test::WriteFile(src("rec.extended.ts"), "another recording");
    fs::create_directories(dir_.file("folder/extras"));
    test::WriteFile(dir_.file("folder/folder film.mkv"), mkv);
    test::WriteFile(dir_.file("folder/notes.txt"), "notes");
    test::WriteFile(dir_.file("folder/extras/cover.jpg"), "cover");
    // A scan follows a link to a folder: the film found there is converted, but it lies
    // outside the folder and stays.
    fs::create_directories(dir_.file("linked"));
    test::WriteFile(dir_.file("linked/linked film.mkv"), mkv);
    fs::create_symlink(dir_.file("linked"), dir_.file("folder/link"));
    // Taken after all sources are in place and before anything is queued.
    const auto before = test::Snapshot(dir_.path());

    for (const char* name : {"film.mkv", "set.part1.rar", "rec.0000.ts"}) {
        doaddfile(window->queue(), src(name), window->snapshot(), true);
    }
    // The last argument asks for the source to be deleted; keep.mkv is converted the same way
    // without it.
    doaddfile(window->queue(), src("keep.mkv"), window->snapshot(), false);
    ScanOptions options;
    options.deletedir = true;
    scandir(window->queue(), dir_.file("folder"), window->snapshot(), options, dir_.file("folder"));
    window->flushqueue();
    // Real conversions take time, hence the limit of a minute.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !window->isrunning() && window->controls().clearall->isEnabled(); }, 60000));
    for (int position = 1; position <= window->queue().count(); ++position) {
        EXPECT_EQ(window->queue().column(position, colStatus), "Completed")
            << window->queue().column(position, colFullPath);
    }

    const test::SnapshotDiff diff = test::Compare(before, test::Snapshot(dir_.path()));
    EXPECT_EQ(diff.changed, std::set<std::string>{});
    // The link inside the folder goes, but linked/linked film.mkv is not listed, so its target
    // must still be there.
    EXPECT_EQ(diff.gone,
              (std::set<std::string>{"src/film.mkv", "src/set.part1.rar", "src/set.part2.rar",
                                     "src/rec.0000.ts", "src/rec.0001.ts", "folder",
                                     "folder/folder film.mkv", "folder/notes.txt", "folder/extras",
                                     "folder/extras/cover.jpg", "folder/link"}));
    // The RAR output is named after the film packed inside, and the recording loses its segment
    // number.
    for (const char* output : {"film.mpg", "Set Film.mpg", "rec.mpg", "keep.mpg", "folder film.mpg",
                               "linked film.mpg"}) {
        EXPECT_TRUE(fs::exists(dest() + "/" + output)) << output;
    }
}

}  // namespace
}  // namespace korvane
