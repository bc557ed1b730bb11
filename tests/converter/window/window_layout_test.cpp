// What the window tells at a glance: tooltips in short lines that say what each option does, a
// missing destination, a steady bar, queue columns that show what they hold.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <set>

#include "converter/queue/option_lists.h"
#include "converter/window/tip_text.h"
#include "tests/converter/window/window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;

TEST(TipLines, BreaksBetweenWordsWithinTheWidth) {
    const struct {
        const char* text;
        size_t width;
        const char* lines;
    } cases[] = {
        {"short", 60, "short"},
        {"one two three", 7, "one two\nthree"},
        {"one two three", 8, "one two\nthree"},
        {"aa bb\ncc dd ee", 5, "aa bb\ncc dd\nee"},               // a given break stays
        {"tiny enormousword end", 6, "tiny\nenormousword\nend"},  // a long word alone
        {"Volapük über alles", 12, "Volapük über\nalles"},        // characters, not bytes
        {"spaced   out  ", 60, "spaced out"},
        {"first\n\nthird", 60, "first\n\nthird"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(TipLines(k.text, k.width), k.lines) << k.text;
    }
}

// The longest line of a tooltip in characters.
int LongestLine(const QString& tip) {
    int longest = 0;
    for (const QString& line : tip.split('\n')) {
        longest = std::max(longest, int(line.size()));
    }
    return longest;
}

TEST_F(WindowTest, EveryOptionHasATooltipInShortLinesThatSaysWhatItDoes) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    QWidget* page = ui.TabStrip1->widget(MainWindow::kTabConfiguration);
    int options = 0;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        const bool option =
            qobject_cast<QComboBox*>(control) || qobject_cast<QCheckBox*>(control) ||
            qobject_cast<QLineEdit*>(control) || qobject_cast<QPushButton*>(control);
        if (!option || !control->isVisibleTo(page)) {
            continue;
        }
        ++options;
        const QString tip = control->toolTip();
        SCOPED_TRACE(control->objectName().toStdString() + " " +
                     (qobject_cast<QCheckBox*>(control)
                          ? qobject_cast<QCheckBox*>(control)->text().toStdString()
                          : std::string()));
        EXPECT_GE(tip.size(), 20) << tip.toStdString();
        EXPECT_LE(LongestLine(tip), 60) << tip.toStdString();
    }
    // 7 lists, 9 boxes, the temp folder and its Browse button.
    EXPECT_EQ(options, 18);

    // The output type says what each of its entries makes and where.
    const QString output = ui.outputtype->toolTip();
    for (std::string_view entry : kOutputTypeEntries) {
        EXPECT_NE(output.indexOf(QString::fromUtf8(entry.data(), entry.size()) + ":"), -1) << entry;
    }
    for (const char* place : {"DEST/film/BDMV", "DEST/film/AVCHD", "FAT32", "XviD"}) {
        EXPECT_NE(output.indexOf(place), -1) << place;
    }
    EXPECT_NE(ui.tempdir->toolTip().indexOf("working files"), -1);
    EXPECT_EQ(ui.choosetemp->toolTip(), ui.tempdir->toolTip());
}

// Types into a field as the keyboard does: the text changes as edited, then Enter.
void Type(QLineEdit* field, const std::string& text, bool enter = true) {
    field->setText(QString::fromStdString(text));
    emit field->textEdited(field->text());
    if (enter) {
        emit field->editingFinished();
    }
}

TEST_F(WindowTest, AMissingDestinationIsSaidUnderTheFieldAndCanBeCreated) {
    namespace fs = std::filesystem;
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    test::WriteFile(src("film.mkv"), "x");
    desktop_.files.push_back(src("film.mkv"));
    ui.choosefile->click();
    ASSERT_TRUE(ui.addfile->isEnabled());

    struct Field {
        QLineEdit* field;
        QLabel* note;
        QPushButton* create;
        QPushButton* add;
    };
    const Field fields[] = {{ui.filedest, ui.filedestmissing, ui.filedestcreate, ui.addfile},
                            {ui.dirdest, ui.dirdestmissing, ui.dirdestcreate, ui.adddir}};
    for (const Field& f : fields) {
        EXPECT_TRUE(f.note->isHidden());
        EXPECT_TRUE(f.create->isHidden());
    }
    const auto says = [](const QLabel* note, const std::string& what) {
        return !note->isHidden() && note->text().toStdString().find(what) != std::string::npos;
    };

    // While typing: said at once on both pages, Add waits. Enter: no box, the field keeps
    // the folder that is there, the notice and its offer stay.
    const std::string wanted = dir_.file("films/2026/new");
    Type(ui.filedest, wanted, false);
    EXPECT_FALSE(ui.addfile->isEnabled());
    for (const Field& f : fields) {
        EXPECT_TRUE(says(f.note, "There is no folder " + wanted)) << f.note->text().toStdString();
        EXPECT_FALSE(f.create->isHidden());
    }
    emit ui.filedest->editingFinished();
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_EQ(ui.filedest->text().toStdString(), dest());
    EXPECT_TRUE(says(ui.filedestmissing, wanted));
    EXPECT_FALSE(fs::exists(dir_.file("films")));

    // Create makes that folder with its missing parents, and nothing else; both pages take it.
    test::Click(ui.dirdestcreate);
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_TRUE(fs::is_empty(wanted));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("films")), fs::directory_iterator()),
              1);
    for (const Field& f : fields) {
        EXPECT_EQ(f.field->text().toStdString(), wanted);
        EXPECT_TRUE(f.note->isHidden());
        EXPECT_TRUE(f.create->isHidden());
    }
    EXPECT_EQ(SettingsStore().get("destdir"), wanted);
    EXPECT_TRUE(ui.addfile->isEnabled());
    EXPECT_TRUE(desktop_.messages.empty());

    // A relative path gets no offer (where would it go?); a folder that is there clears the
    // notice; a folder that cannot be made is refused with the reason, nothing taken.
    Type(ui.dirdest, "films/other", false);
    EXPECT_TRUE(says(ui.dirdestmissing, "Type the whole path"));
    EXPECT_TRUE(ui.dirdestcreate->isHidden());
    Type(ui.dirdest, dest(), false);
    EXPECT_TRUE(ui.dirdestmissing->isHidden());
    Type(ui.dirdest, src("film.mkv") + "/sub");
    ASSERT_FALSE(ui.dirdestcreate->isHidden());
    test::Click(ui.dirdestcreate);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_NE(desktop_.messages[0].text.find("cannot create the folder\n" + src("film.mkv")),
              std::string::npos);
    EXPECT_EQ(SettingsStore().get("destdir"), wanted);
    EXPECT_EQ(ui.dirdest->text().toStdString(), wanted);
}

TEST_F(WindowTest, TheBarKeepsItsWidthWhateverTheLineBesideItSays) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    window->resize(900, 600);
    std::set<int> widths;
    for (const char* line : {"", "Job 1 of 2", "Job 1 of 2, less than a minute left",
                             "Job 12 of 345, about 10 h 59 min left"}) {
        ui.jobinfo->setText(line);
        window->layout()->activate();
        test::Settle(20);
        widths.insert(ui.ProgressBar1->width());
    }
    EXPECT_EQ(widths.size(), 1u) << ::testing::PrintToString(widths);
}

TEST_F(WindowTest, TheQueueColumnsFitWhatTheyHoldUnlessTheUserSizedThem) {
    const std::string far = dir_.file("a rather long destination folder/for the PS3/films");
    std::filesystem::create_directories(far);
    {
        auto window = StartInstalled();
        window->resize(1400, 600);
        window->layout()->activate();
        // Over the empty queue the headers read whole.
        QTreeWidget* list = window->controls().ListView1;
        const QFontMetrics metrics = list->fontMetrics();
        for (const char* header : {"File Name", "Destination Directory", "Transcode"}) {
            const int column = header[0] == 'F'   ? colFileName
                               : header[0] == 'D' ? colDestDir
                                                  : colTranscode;
            EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(header)) << header;
        }
        JobSettings settings = window->snapshot();
        settings.destdir = far;
        test::WriteFile(src("Some Film With A Long Name (2026).mkv"), "x");
        ASSERT_TRUE(doaddfile(window->queue(), src("Some Film With A Long Name (2026).mkv"),
                              settings, false));
        // The destination and the name are readable whole; Status keeps room.
        EXPECT_GE(list->columnWidth(colDestDir),
                  metrics.horizontalAdvance(QString::fromStdString(far)));
        EXPECT_GE(list->columnWidth(colFileName),
                  metrics.horizontalAdvance("Some Film With A Long Name (2026).mkv"));
        EXPECT_GE(list->columnWidth(colStatus), 100);

        // Sized by hand: a later row leaves the columns alone, and the next run has them.
        list->header()->resizeSection(colDestDir, 140);
        ASSERT_TRUE(doaddfile(window->queue(), src("Some Film With A Long Name (2026).mkv"),
                              settings, false));
        EXPECT_EQ(list->columnWidth(colDestDir), 140);
        for (int position = 1; position <= 2; ++position) {
            window->queue().setColumn(window->queue().keyAt(position), colStatus, "Stopped");
        }
        window->close();
    }
    auto again = StartInstalled();
    QTreeWidget* list = again->controls().ListView1;
    EXPECT_EQ(list->columnWidth(colDestDir), 140);
    EXPECT_EQ(again->queue().count(), 2);
}

// The README's picture: the tool takes it with the failed row's menu open (it ends 0 only
// then), keeping to the settings and state folders it is given.
TEST_F(WindowTest, TheScreenshotToolTakesThePictureWithTheRowMenuOpen) {
    SettingsStore store;
    store.save("installed", "1");
    store.save("lastver", MainWindow::kVersion);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    tool.setProcessEnvironment(env);
    tool.start(
        QString::fromStdString(test::TestBinDir() + "/../docs/screenshot/korvane_screenshot"),
        {QString::fromStdString(test::BinDir()), QString::fromStdString(dest() + "/shot.png")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QImage picture(QString::fromStdString(dest() + "/shot.png"));
    EXPECT_GE(picture.width(), 600);
    EXPECT_GE(picture.height(), 400);
    // Its failed row kept a log, written in the state folder it was given.
    const std::string log = dir_.file("state/korvane/logs/2026-12-15_184930_Concert.part1.rar.log");
    EXPECT_TRUE(std::filesystem::exists(log)) << test::ReadFile(dir_.file("state/korvane/queue"));
}

}  // namespace
}  // namespace korvane
