// Files and folders dropped from a file manager, as Qt delivers a text/uri-list drop.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>

#include "window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;

// Simulates drags and drops on the converter's main window by sending Qt events straight to it,
// with no real file manager involved. A list of URLs is wrapped as mime data, offered in a
// drag-enter event and then delivered in a drop event, after which the event loop runs briefly.
// The tests then read the queue, the controls and the recorded message boxes to see what the
// window made of the drop.
std::unique_ptr<QMimeData> UriList(const std::vector<QUrl>& urls) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    return mime;
}

bool Accepts(QWidget* window, const std::vector<QUrl>& urls);

// A drag that enters the window and is dropped in its middle, then what the window does once
// the drop is over.
void Drop(QWidget* window, const std::vector<QUrl>& urls) {
    // The answer is ignored here: the drop is sent even if the window refused the drag, so a test
    // that cares must call Accepts itself.
    Accepts(window, urls);
    // The event only points at the mime data, so this owner has to outlive sendEvent.
    const auto mime = UriList(urls);
    const QPointF at = QRectF(window->rect()).center();
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Runs work the drop left for the event loop; a few rounds let one posted event lead to
    // another.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

bool Accepts(QWidget* window, const std::vector<QUrl>& urls) {
    const auto mime = UriList(urls);
    QDragEnterEvent enter(QRectF(window->rect()).center().toPoint(), Qt::CopyAction, mime.get(),
                          Qt::LeftButton, Qt::NoModifier);
    // Clears the accepted flag first, so a true result can only come from a handler that accepted
    // the drag.
    enter.ignore();
    QCoreApplication::sendEvent(window, &enter);
    return enter.isAccepted();
}

QUrl Local(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

TEST_F(WindowTest, DroppedFilesAndFoldersAreQueuedInTheirOrderAndTheQueueStartsOnce) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    int workers = 0;
    // Stands in for the real analysis: each job is counted and ended at once, so one-byte files
    // are enough.
    window->analysisStage = [&](Form1& worker) {
        ++workers;
        worker.EndJob("Completed");
    };
    std::filesystem::create_directories(src("folder"));
    // "b 10" sorts before "b 9" as plain text, so these two names tell numeric order from
    // character order.
    for (const char* name : {"folder/b 10.mkv", "folder/b 9.ts", "folder/notes.txt", "film.mkv",
                             "clip.avi", "readme.txt", "show.part2.rar", "show.part1.rar"}) {
        test::WriteFile(src(name), "x");
    }
    EXPECT_TRUE(ui.drophint->isVisible());
    EXPECT_TRUE(Accepts(window.get(), {Local(src("film.mkv"))}));
    EXPECT_FALSE(Accepts(window.get(), {QUrl("https://example.org/film.mkv")}));

    // Seven URLs give four jobs: two from the folder, without notes.txt, then film.mkv and
    // show.part2.rar. The web address, clip.avi, readme.txt and the missing file add no row and,
    // as checked below, no message.
    Drop(window.get(), {Local(src("folder")), QUrl("https://example.org/web.mkv"),
                        Local(src("film.mkv")), Local(src("clip.avi")), Local(src("readme.txt")),
                        Local(src("show.part2.rar")), Local(src("missing.mkv"))});
    // Four jobs, a second of the queue timer between each two.
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isrunning(); }, 20000));
    std::vector<std::string> queued;
    // Queue positions count from 1, so the last one equals count().
    for (int position = 1; position <= window->queue().count(); ++position) {
        queued.push_back(window->queue().column(position, colFullPath));
        EXPECT_EQ(window->queue().column(position, colStatus), "Completed");
    }
    // Folder files in name order, then the file; a dropped later volume is queued as it is.
    EXPECT_EQ(queued, (std::vector<std::string>{src("folder/b 9.ts"), src("folder/b 10.mkv"),
                                                src("film.mkv"), src("show.part2.rar")}));
    EXPECT_EQ(window->queue().column(1, colMode), "Directory");
    EXPECT_EQ(window->queue().column(1, colSourceDir), src("folder"));
    EXPECT_EQ(window->queue().column(3, colMode), "File");
    EXPECT_TRUE(ui.dirsource->text().isEmpty());
    // One run per queued row: a job started twice would push this above 4.
    EXPECT_EQ(workers, 4);
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_FALSE(ui.drophint->isVisible());
    ui.clearall->click();
    EXPECT_TRUE(ui.drophint->isVisible());
}

TEST_F(WindowTest, ADropNeedsADestinationAndSettingsThatPass) {
    // Saved before Start(), so the window finds them when it comes up.
    SettingsStore().save("installed", "1");
    SettingsStore().save("lastver", MainWindow::kVersion);
    auto window = Start();
    window->show();
    const MainWindowControls& ui = window->controls();
    test::WriteFile(src("film.mkv"), "x");

    Drop(window.get(), {Local(src("film.mkv"))});
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0].text,
              "You must choose a destination folder before dropping any files!");
    EXPECT_EQ(desktop_.messages[0].style.icon, DesktopServices::Icon::exclamation);

    // The folder the Browse click below gets as its answer.
    desktop_.folders.push_back(dest());
    ui.choosefiledest->click();
    ui.subsrt->setChecked(true);  // subtitles from a file without their language
    ui.TabStrip1->setCurrentIndex(MainWindow::kTabConfiguration);
    // Drops the first refusal, so the count below covers the second drop alone.
    desktop_.messages.clear();
    Drop(window.get(), {Local(src("film.mkv"))});
    ASSERT_EQ(desktop_.messages.size(), 1u);
    // rfind from position 0 matches only at the start, making this a prefix check.
    EXPECT_EQ(desktop_.messages[0].text.rfind("If using \"Load Subtitles from file\"", 0), 0u);
    EXPECT_EQ(ui.TabStrip1->currentIndex(), MainWindow::kTabConfiguration);
    // Neither refused drop left a row behind.
    EXPECT_EQ(window->queue().count(), 0);
}

}  // namespace
}  // namespace korvane
