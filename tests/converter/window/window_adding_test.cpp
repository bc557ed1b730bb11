/*
 * Drives the window's choosing and adding controls as a user would and checks the fields, the
 * buttons, the settings store and the queue. The dialogs are scripted: a test pushes the file,
 * folder or answer onto desktop_ first and then clicks, because the click takes the next scripted
 * entry. Where jobs run, analysisStage is replaced by a function that ends the job at once, so
 * nothing is converted and sources can hold a single byte. The queue still runs on its own timing,
 * so tests wait for isrunning() to turn false before they read results.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/converter/window/window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;

std::string Text(const QLineEdit* field) {
    return field->text().toStdString();
}

TEST_F(WindowTest, ChoosingASourceFilePicksTheFirstVolumeOrSegment) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    // Only the names matter here. lone.part3.rar has no first volume beside it, the tv and solo
    // recordings lack a segment 0000, and missing.mkv is deliberately not written.
    for (const char* name :
         {"show.part1.rar", "show.part2.rar", "lone.part3.rar", "rec.0000.ts", "rec.0003.ts",
          "tv.0001.ts", "tv.0004.ts", "solo.0002.ts", "film.mkv"}) {
        test::WriteFile(src(name), "x");
    }
    struct Case {
        std::string chosen;
        std::string field;  // what the source field shows afterwards
    };
    // The cases share one window and run in order, so a refused choice shows what the case before
    // it left. For tv.0004.ts the field gets tv.0001.ts, the lowest segment present, while
    // solo.0002.ts stands for itself. A missing file and a cancelled dialog then both leave
    // solo.0002.ts in place.
    const Case cases[] = {
        {src("film.mkv"), src("film.mkv")},
        {src("show.part2.rar"), src("show.part1.rar")},
        {src("lone.part3.rar"), src("show.part1.rar")},  // no first volume: unchanged
        {src("rec.0003.ts"), src("rec.0000.ts")},
        {src("tv.0004.ts"), src("tv.0001.ts")},
        {src("solo.0002.ts"), src("solo.0002.ts")},
        {src("missing.mkv"), src("solo.0002.ts")},
        {"", src("solo.0002.ts")},  // cancelled
    };
    for (const Case& k : cases) {
        desktop_.files.push_back(k.chosen);
        ui.choosefile->click();
        EXPECT_EQ(Text(ui.filesource), k.field) << k.chosen;
        EXPECT_TRUE(ui.addfile->isEnabled());  // the destination came from the store
    }
}

// Uses Start() with hand-written settings because StartInstalled() brings a destination from the
// store, and this test has to begin without one.
TEST_F(WindowTest, AddButtonsNeedASourceAndADestinationChosenOnEitherPage) {
    SettingsStore().save("installed", "1");
    SettingsStore().save("lastver", "2.4.9");
    auto window = Start();
    const MainWindowControls& ui = window->controls();
    test::WriteFile(src("a.mkv"), "x");

    // Both sources are set first, so the only thing still keeping the two add buttons disabled is
    // the destination.
    desktop_.files.push_back(src("a.mkv"));
    ui.choosefile->click();
    desktop_.folders.push_back(src());
    ui.choosedir->click();
    EXPECT_FALSE(ui.addfile->isEnabled());
    EXPECT_FALSE(ui.adddir->isEnabled());

    // A folder that does not exist and a cancelled dialog (nullopt) must both leave the field
    // empty and write no destdir.
    desktop_.folders.push_back(dir_.file("no-such-folder"));
    ui.choosefiledest->click();
    desktop_.folders.push_back(std::nullopt);
    ui.choosedirdest->click();
    EXPECT_TRUE(ui.filedest->text().isEmpty());
    EXPECT_FALSE(SettingsStore().contains("destdir"));

    // The destination is shared: choosing it on the directory page fills the field on the file
    // page too, saves it once under destdir and enables both buttons.
    desktop_.folders.push_back(dest());
    ui.choosedirdest->click();
    EXPECT_EQ(Text(ui.filedest), dest());
    EXPECT_EQ(Text(ui.dirdest), dest());
    EXPECT_EQ(SettingsStore().get("destdir"), dest());
    EXPECT_TRUE(ui.addfile->isEnabled());
    EXPECT_TRUE(ui.adddir->isEnabled());

    desktop_.folders.push_back(temp());
    ui.choosetemp->click();
    EXPECT_EQ(Text(ui.tempdir), temp());
    EXPECT_EQ(SettingsStore().get("tempdir"), temp());
}

TEST_F(WindowTest, AddFileQueuesTheSnapshotAndStartsTheQueue) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    // Control indexes are stored as values, not as numbers: 110 here becomes "ENG" in the job's
    // row, split size 2 becomes "4590207" and extension 3 becomes "vob".
    ui.sublang->setCurrentIndex(110);
    ui.splitsize->setCurrentIndex(2);
    // Both ask first; the user agrees.
    desktop_.answers.push_back(DesktopServices::Answer::yes);
    // The answer has to be queued before this call, since the question is asked while the index
    // changes.
    ui.newfileext->setCurrentIndex(3);
    desktop_.answers.push_back(DesktopServices::Answer::yes);
    ui.usepcm->setChecked(true);
    ui.deletefile->setChecked(true);
    JobColumns seen{};
    // Copies the row while the job is running, before EndJob changes its status, so the checks
    // below see what the job was given when it was added.
    window->analysisStage = [&](Form1& worker) {
        seen = worker.window().queue().copyOf(worker.listkey)->columns;
        worker.EndJob("Completed");
    };
    test::WriteFile(src("Film One.mkv"), "x");
    desktop_.files.push_back(src("Film One.mkv"));
    ui.choosefile->click();
    ui.addfile->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isrunning(); }));

    EXPECT_EQ(seen[colFullPath], src("Film One.mkv"));
    EXPECT_EQ(seen[colDestDir], dest());
    EXPECT_EQ(seen[colTempDir], temp());
    EXPECT_EQ(seen[colSubtitles], "ENG");
    EXPECT_EQ(seen[colSplit], "4590207");
    EXPECT_EQ(seen[colOutputExt], "vob");
    EXPECT_EQ(seen[colUsePcm], "1");
    EXPECT_EQ(seen[colDeleteAfter], "1");
    EXPECT_EQ(seen[colMode], "File");
    // Adding empties the source field, which disables the button again, so a second click cannot
    // queue the same film twice.
    EXPECT_TRUE(ui.filesource->text().isEmpty());
    EXPECT_FALSE(ui.addfile->isEnabled());

    // The list shows the row with its four visible columns: at least their laid-out widths,
    // wider where the text needs it (the destination, readable whole).
    ASSERT_EQ(ui.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(ui.ListView1->topLevelItem(0)->text(colFileName), "Film One.mkv");
    EXPECT_EQ(ui.ListView1->topLevelItem(0)->text(colStatus), "Completed");
    const QHeaderView* header = ui.ListView1->header();
    EXPECT_EQ(header->sectionSize(colFileName), 267);
    // The destination is a temporary path of unknown length, so its column is measured against the
    // text in the list's own font instead of a fixed width.
    EXPECT_GE(header->sectionSize(colDestDir),
              ui.ListView1->fontMetrics().horizontalAdvance(QString::fromStdString(dest())));
    EXPECT_GE(header->sectionSize(colTranscode), 96);
    // Status, the last column seen, takes at least its width and the room left.
    EXPECT_GE(header->sectionSize(colStatus), 144);
    int visible = 0;
    for (int c = 0; c < kJobColumns; ++c) {
        visible += ui.ListView1->isColumnHidden(c) ? 0 : 1;
    }
    EXPECT_EQ(visible, 4);
}

TEST_F(WindowTest, AddDirectoryScansTheFolderAndEmptiesTheField) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    std::vector<std::string> jobs;
    // This stays installed for the whole test and records the film names in the order the jobs
    // run.
    window->analysisStage = [&](Form1& worker) {
        jobs.push_back(worker.thefilename);
        worker.EndJob("Completed");
    };
    test::WriteFile(src("a.mkv"), "x");
    // The scan goes into subfolders, so sub/b.ts counts, while a-sample.mkv is left out as a
    // sample: three films on disk give two jobs.
    std::filesystem::create_directories(src("sub"));
    test::WriteFile(src("sub/b.ts"), "x");
    test::WriteFile(src("a-sample.mkv"), "x");
    desktop_.folders.push_back(src());
    ui.choosedir->click();
    ui.adddir->click();
    EXPECT_TRUE(ui.dirsource->text().isEmpty());
    EXPECT_FALSE(ui.adddir->isEnabled());
    ASSERT_EQ(window->queue().count(), 2);
    // Queue positions start at 1. Both rows carry the chosen folder as colSourceDir, including
    // b.ts, which lies one level deeper.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(window->queue().column(i, colSourceDir), src());
        EXPECT_EQ(window->queue().column(i, colMode), "Directory");
    }
    // The first job ran at once, the second one a second later.
    ASSERT_TRUE(test::WaitUntil([&] { return jobs.size() == 2 && !window->isrunning(); }));

    // A folder that adds nothing says why, instead of only emptying the field.
    std::filesystem::create_directories(dir_.file("empty"));
    // No output was made above because the stage is replaced. These two files play that part, and
    // b.mpg sits directly in the destination although its source is in sub.
    test::WriteFile(dest() + "/a.mpg", "earlier output");
    test::WriteFile(dest() + "/b.mpg", "earlier output");
    struct Case {
        std::string folder;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {dir_.file("empty"),
         {"Nothing was added from " + dir_.file("empty"), "it holds no MKV, RAR or TS files."}},
        {src(),
         {"2 films already converted in " + dest() + " (\"Ignore Already Converted\" is on).",
          "1 film left out as samples"}},
    };
    for (const Case& c : cases) {
        desktop_.messages.clear();
        desktop_.folders.push_back(c.folder);
        ui.choosedir->click();
        ui.adddir->click();
        // The count stays at the two rows of the first scan, so neither folder added a job.
        EXPECT_EQ(window->queue().count(), 2) << c.folder;
        EXPECT_FALSE(ui.adddir->isEnabled());
        ASSERT_EQ(desktop_.messages.size(), 1u) << c.folder;
        for (const std::string& part : c.said) {
            EXPECT_NE(desktop_.messages[0].text.find(part), std::string::npos)
                << desktop_.messages[0].text;
        }
    }
}

// The set is chosen with part2 before part1. The first is turned into part1 and takes the set's
// place in the order, the second is dropped as a duplicate, so five chosen paths become three
// jobs.
TEST_F(WindowTest, AddFileFromTheMenuQueuesEveryChosenFileAtOnce) {
    auto window = StartInstalled();
    window->analysisStage = [](Form1& worker) { worker.EndJob("Completed"); };
    for (const char* name : {"a.mkv", "b.ts", "show.part1.rar", "show.part2.rar"}) {
        test::WriteFile(src(name), "x");
    }
    // Two volumes of one set are one job; a file gone since it was chosen is passed over.
    desktop_.fileLists.push_back(
        {src("a.mkv"), src("show.part2.rar"), src("show.part1.rar"), src("gone.mkv"), src("b.ts")});
    window->addfiles_Click();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isrunning(); }));
    std::vector<std::string> queued;
    for (int position = 1; position <= window->queue().count(); ++position) {
        queued.push_back(window->queue().column(position, colFullPath));
    }
    EXPECT_EQ(queued, (std::vector<std::string>{src("a.mkv"), src("show.part1.rar"), src("b.ts")}));
    // Cancelling the dialog queues nothing.
    desktop_.fileLists.push_back({});
    // An empty list is what a cancelled dialog gives, and the three rows from before must be all
    // there is.
    window->addfiles_Click();
    EXPECT_EQ(window->queue().count(), 3);
}

}  // namespace
}  // namespace korvane
