/*
 * Checks what the main window does as it starts: which messages appear, which settings land in the
 * controls, whether the updater is launched, and when a missing tool stops the start. The tests
 * prepare the settings store and the program folder first, then start a window and compare the
 * fake desktop's messages, the controls and the store. Start-up writes to the store as well,
 * notably the installation mark and the last version, so the order of saving, starting and reading
 * matters, and a second window shows what was kept.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <set>

#include "common/instance_lock.h"
#include "common/system_helpers.h"
#include "converter/window/clickable_label.h"
#include "tests/converter/window/window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;
using Message = test::FakeDesktop::Message;

// Compared with the shown message as a whole, so a changed word or line break in the window's text
// fails the tests.
constexpr const char* kNotInstalled =
    "korvane is not properly installed.\n\nPlease re-install korvane.\nDo not extract the "
    "installer to a folder, you must install it.";
constexpr const char* kUpdated =
    "You have just installed or updated korvane.\nPlease make sure to visit the Configuration "
    "tab to make sure all your settings are correct!";

// The stop icon without a yes/no choice: the user can only acknowledge the message.
bool IsCritical(const Message& m) {
    return m.style.icon == DesktopServices::Icon::stop && !m.style.yesNo;
}

TEST_F(WindowTest, FirstRunShowsDefaultsAndKeepsEveryChangeAcrossARestart) {
    auto window = Start();
    const MainWindowControls& ui = window->controls();

    // Not installed: told before the window shows; then the notice over the shown window.
    ASSERT_EQ(desktop_.messages.size(), 2u);
    EXPECT_EQ(desktop_.messages[0].text, kNotInstalled);
    EXPECT_TRUE(IsCritical(desktop_.messages[0]));
    EXPECT_FALSE(desktop_.messages[0].windowShown);
    EXPECT_EQ(desktop_.messages[1].text, kUpdated);
    EXPECT_EQ(desktop_.messages[1].style.icon, DesktopServices::Icon::information);
    EXPECT_TRUE(desktop_.messages[1].windowShown);
    // The window saves through a store of its own, yet changes made later are seen through this
    // object, so it can stay open for the whole test.
    SettingsStore store;
    EXPECT_EQ(store.get("lastver"), "2.4.9");
    EXPECT_EQ(store.get("installed"), "0");
    // Putting the settings into the controls saved none of them.
    EXPECT_FALSE(store.contains("audlang"));
    EXPECT_FALSE(store.contains("autoupdate"));

    EXPECT_EQ(window->windowTitle(), "korvane v2.4.9 - PS3 Video Converter by Orvik");
    // The laid-out size is the least; the window may grow.
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_GT(window->maximumSize().width(), window->minimumSize().width());
    EXPECT_GT(window->maximumSize().height(), window->minimumSize().height());
    EXPECT_TRUE(window->isloaded());
    ASSERT_EQ(ui.TabStrip1->count(), 3);
    EXPECT_EQ(ui.TabStrip1->tabText(2), "Configuration");
    EXPECT_EQ(ui.TabStrip1->currentIndex(), 0);

    struct ListCase {
        QComboBox* list;
        int count;
        const char* text;
    };
    // The subtitle list has one entry more than the audio list, "None" at its head. English is
    // therefore at 110 there and at 109 in the audio list.
    for (const ListCase& k :
         {ListCase{ui.audlang, 452, "English (ENG)"}, ListCase{ui.sublang, 453, "None"},
          ListCase{ui.transcode, 3, "Automatic"}, ListCase{ui.outputtype, 3, "File"},
          ListCase{ui.splitsize, 8, "None"}, ListCase{ui.newfileext, 6, "Automatic"},
          ListCase{ui.vcodec, 4, "MPEG-2 (Fast)"}}) {
        EXPECT_EQ(k.list->count(), k.count) << k.text;
        EXPECT_EQ(k.list->currentText().toStdString(), k.text);
        EXPECT_FALSE(k.list->isEditable());
        EXPECT_FALSE(k.list->toolTip().isEmpty()) << k.text;
    }
    EXPECT_EQ(ui.sublang->itemText(110).toStdString(), "English (ENG)");
    // The text is for the user; the size the job works with is carried as the entry's data.
    EXPECT_EQ(ui.splitsize->itemData(2).toString().toStdString(), "4590207");
    // These boxes start unticked on a first run, and the four in the next loop start ticked.
    for (QCheckBox* box :
         {ui.subalways, ui.subsrt, ui.overscan, ui.largesubs, ui.nodtsinpcm, ui.usepcm, ui.use448,
          ui.usem2ts, ui.repairac3, ui.deletefile, ui.deletedir}) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    }
    for (QCheckBox* box : {ui.autoupdate, ui.nosamples, ui.skipexisting, ui.subdirs}) {
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    }
    EXPECT_TRUE(ui.repairac3->isHidden());
    EXPECT_EQ(ui.tempdir->text().toStdString(), TempFolderPath());
    EXPECT_TRUE(ui.filedest->text().isEmpty());
    // With nothing chosen and nothing queued no button has anything to act on, so they start
    // disabled.
    for (QPushButton* button :
         {ui.addfile, ui.adddir, ui.stopbtn, ui.stopall, ui.pausebtn, ui.clearall, ui.delitem}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    EXPECT_EQ(ui.pausebtn->text(), "Pause");

    // Every change is saved the moment it is made; the page boxes are not settings.
    ui.audlang->setCurrentIndex(136);
    ui.sublang->setCurrentIndex(110);
    ui.splitsize->setCurrentIndex(3);
    ui.vcodec->setCurrentIndex(2);
    ui.usem2ts->setChecked(true);
    ui.largesubs->setChecked(true);
    // The answer must be waiting before the box changes, because the question is asked while
    // setChecked runs.
    desktop_.answers.push_back(DesktopServices::Answer::yes);  // "Are you sure ... updates?"
    ui.autoupdate->setChecked(false);
    ui.deletefile->setChecked(true);
    ui.nosamples->setChecked(false);
    // Lists are saved as the index of the chosen entry and boxes as "1" or "0", so the order of a
    // list's entries is part of the saved format.
    EXPECT_EQ(store.get("audlang"), "136");
    EXPECT_EQ(store.get("sublang"), "110");
    EXPECT_EQ(store.get("splitsize"), "3");
    EXPECT_EQ(store.get("usem2ts"), "1");
    EXPECT_EQ(store.get("autoupdate"), "0");
    window.reset();

    desktop_.messages.clear();
    auto again = Start();
    const MainWindowControls& ui2 = again->controls();
    // The first start saved the current version, so the update notice does not come again, while
    // the missing installation mark is reported every time.
    ASSERT_EQ(desktop_.messages.size(), 1u);  // still no installation mark, no notice
    EXPECT_EQ(desktop_.messages[0].text, kNotInstalled);
    EXPECT_EQ(ui2.audlang->currentText().toStdString(), "German (GER)");
    EXPECT_EQ(ui2.sublang->currentText().toStdString(), "English (ENG)");
    EXPECT_EQ(ui2.splitsize->currentText().toStdString(), "DVD-9 (8.5GB)");
    EXPECT_EQ(ui2.vcodec->currentIndex(), 2);
    EXPECT_TRUE(ui2.usem2ts->isChecked());
    EXPECT_TRUE(ui2.largesubs->isChecked());
    EXPECT_FALSE(ui2.autoupdate->isChecked());
    // Changed above to true, and nosamples to false, yet both are back at their defaults: these
    // boxes belong to the page and last only as long as the window.
    EXPECT_FALSE(ui2.deletefile->isChecked());
    EXPECT_TRUE(ui2.nosamples->isChecked());
}

// A missing encoder does not keep the window from opening, but the user is told which package
// brings it.
TEST_F(WindowTest, AMissingEncoderIsNamedWithItsPackageAtStart) {
    SettingsStore store;
    // With the mark set and the version current, start-up has nothing else to say, so the one
    // message must be about the encoder.
    store.save("installed", "1");
    store.save("lastver", MainWindow::kVersion);
    std::filesystem::remove(program() + "/tools/mencoder");
    // A link whose target does not exist: the name is in the folder, but there is no program
    // behind it.
    std::filesystem::create_symlink(dir_.file("gone/mencoder"), program() + "/tools/mencoder");
    auto window = Start();
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_NE(desktop_.messages[0].text.find("mencoder is missing: install the mencoder package"),
              std::string::npos)
        << desktop_.messages[0].text;
}

// The update notice comes whenever the last version is not the current one. The complaint about
// the installation comes when the mark is not "1", unless an older version ran here; in that case
// the mark is set.
TEST_F(WindowTest, StartupMessagesFollowTheInstallationMarkAndTheLastVersion) {
    struct Case {
        const char* installed;  // nullptr: never saved
        const char* lastver;
        std::vector<std::string> messages;
        const char* installedAfter;
    };
    const Case cases[] = {
        {nullptr, nullptr, {kNotInstalled, kUpdated}, "0"},
        {"1", "2.4.9", {}, "1"},
        {nullptr, "2.3.2", {kUpdated}, "1"},  // updated from a version that ran here
        {"0", "2.3.2", {kUpdated}, "1"},
        {"1", nullptr, {kUpdated}, "1"},  // an installer ran, korvane never did
        {"0", "2.4.9", {kNotInstalled}, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.installed ? k.installed : "-") + " " +
                     (k.lastver ? k.lastver : "-"));
        // Each case starts without a settings file, because the window before it saved both
        // values.
        std::filesystem::remove_all(dir_.file("config"));
        SettingsStore store;
        if (k.installed) {
            store.save("installed", k.installed);
        }
        if (k.lastver) {
            store.save("lastver", k.lastver);
        }
        desktop_.messages.clear();
        auto window = Start();
        std::vector<std::string> texts;
        for (const Message& m : desktop_.messages) {
            texts.push_back(m.text);
        }
        // Compares the list as a whole, so order counts: the installation message comes before the
        // update notice.
        EXPECT_EQ(texts, k.messages);
        EXPECT_EQ(store.get("installed"), k.installedAfter);
        EXPECT_EQ(store.get("lastver"), "2.4.9");
        // Only the update notice brings the window up during the start. With the current version
        // already saved it is still hidden when Start returns.
        EXPECT_EQ(window->isVisible(), !k.lastver || std::string(k.lastver) != "2.4.9");
    }
}

TEST_F(WindowTest, AMissingToolEndsTheProgramBeforeTheWindowShows) {
    for (const char* missing : {"program/tools/tsmuxer", "program/loader"}) {
        SCOPED_TRACE(missing);
        // Both files are written anew in each round, since the round before removed one. Empty
        // files are enough here because the files only have to exist.
        test::WriteFile(dir_.file("program/tools/tsmuxer"), "");
        test::WriteFile(dir_.file("program/loader"), "");
        std::filesystem::remove(dir_.file(missing));
        desktop_.messages.clear();
        auto window = Start(false);
        ASSERT_EQ(desktop_.messages.size(), 1u);
        EXPECT_TRUE(IsCritical(desktop_.messages[0]));
        EXPECT_EQ(desktop_.messages[0].text,
                  "Some of the required tools could not be found at\n" + program() +
                      "/tools\n\nPlease re-install korvane.\nDo not extract the installer to a "
                      "folder, you must install it.");
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isloaded());
        // A failed start must not save the version, or the update notice would be lost for the
        // first start that works.
        EXPECT_FALSE(SettingsStore().contains("lastver"));
    }
    // A folder by the tool's name is no tool.
    std::filesystem::remove(dir_.file("program/tools/tsmuxer"));
    std::filesystem::create_directory(dir_.file("program/tools/tsmuxer"));
    test::WriteFile(dir_.file("program/loader"), "");
    Start(false);
}

TEST_F(WindowTest, TheUpdaterStartsOnlyWhenNoneRunsYet) {
    struct Case {
        bool unloop, anotherInstance, started;
    };
    // The updater starts only when both flags are false; either one alone is enough to hold it
    // back.
    for (const Case& k : {Case{false, false, true}, Case{true, false, false},
                          Case{false, true, false}, Case{true, true, false}}) {
        started_.clear();
        StartupEnvironment env = Env();
        env.unloop = k.unloop;
        env.anotherInstance = k.anotherInstance;
        // Built directly and not through Start, so that the result of Form_Load can be checked.
        MainWindow window(env, desktop_);
        EXPECT_TRUE(window.Form_Load());
        if (k.started) {
            EXPECT_EQ(started_,
                      (std::vector<std::vector<std::string>>{{program() + "/loader", "-unloop"}}));
        } else {
            EXPECT_TRUE(started_.empty());
        }
        EXPECT_EQ(window.appdir(), program() + "/tools");
    }
}

TEST_F(WindowTest, TheProcessEnvironmentReadsTheCommandLineAndTheInstanceLock) {
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    {
        // Holds the lock for this block. The second lock cannot be acquired beside it, and that is
        // what counts as another instance.
        InstanceLock first("korvane");
        ASSERT_TRUE(first.acquired());
        EXPECT_FALSE(ProcessStartupEnvironment({"-unloop"}, first).anotherInstance);
        InstanceLock second("korvane");
        EXPECT_TRUE(ProcessStartupEnvironment({}, second).anotherInstance);
    }
    // Gets the lock because the block above has ended and released it.
    InstanceLock alone("korvane");
    struct Case {
        std::vector<std::string> arguments;
        bool unloop;
    };
    // The switch counts only as the sole argument and in lower case: with an "x" after it, or as
    // "-UNLOOP", it is not recognised.
    for (const Case& k : {Case{{"-unloop"}, true}, Case{{}, false}, Case{{"-unloop", "x"}, false},
                          Case{{"-UNLOOP"}, false}}) {
        EXPECT_EQ(ProcessStartupEnvironment(k.arguments, alone).unloop, k.unloop);
    }
    EXPECT_EQ(ProcessStartupEnvironment({}, alone).programFolder, ProgramFolder());
}

TEST_F(WindowTest, VanishedFoldersAndDamagedValuesAreReplacedInTheWindowOnly) {
    SettingsStore store;
    store.save("installed", "1");
    store.save("lastver", "2.4.9");
    // Neither folder exists. The temp folder falls back to the default path and the destination to
    // an empty field.
    store.save("tempdir", dir_.file("gone-temp"));
    store.save("destdir", dir_.file("gone-dest"));
    store.save("audlang", "not a number");
    // The list has 4 entries, so 17 is out of range and the first entry is chosen, whereas the
    // unreadable audio language falls back to English at 109. The valid 3 for the subtitles is
    // kept.
    store.save("vcodec", "17");
    store.save("sublang", "3");
    store.save("usepcm", "1");
    auto window = Start();
    const MainWindowControls& ui = window->controls();
    EXPECT_EQ(ui.tempdir->text().toStdString(), TempFolderPath());
    EXPECT_TRUE(ui.filedest->text().isEmpty());
    EXPECT_TRUE(ui.dirdest->text().isEmpty());
    // The saved path stays as it was, so replacing it in the window does not lose the user's
    // choice.
    EXPECT_EQ(store.get("tempdir"), dir_.file("gone-temp"));
    EXPECT_EQ(ui.audlang->currentIndex(), 109);
    EXPECT_EQ(ui.vcodec->currentIndex(), 0);
    EXPECT_EQ(ui.sublang->currentIndex(), 3);
    EXPECT_TRUE(ui.usepcm->isChecked());

    store.save("destdir", dest());
    auto again = Start();
    // One saved folder fills the destination fields of both pages.
    EXPECT_EQ(again->controls().filedest->text().toStdString(), dest());
    EXPECT_EQ(again->controls().dirdest->text().toStdString(), dest());
}

TEST_F(WindowTest, TheDtsAdviceSitsCalmlyByItsOptionAndTheLinksOpenTheirPages) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    // On the Configuration page with the option, in a hint's grey, and still: no blinking.
    QWidget* page = ui.TabStrip1->widget(MainWindow::kTabConfiguration);
    EXPECT_TRUE(page->isAncestorOf(ui.Label13));
    EXPECT_TRUE(page->isAncestorOf(ui.nodtsinpcm));
    EXPECT_NE(ui.Label13->text().indexOf("\"Always Transcode DTS\""), -1);
    EXPECT_EQ(ui.Label13->styleSheet().indexOf("#b00000"), -1);
    std::set<QString> captions;
    // The condition never becomes true, so this watches the label for the full 1500 ms. A blinking
    // label would add a second caption to the set.
    test::WaitUntil(
        [&] {
            captions.insert(ui.Label13->text());
            return false;
        },
        1500);
    EXPECT_EQ(captions.size(), 1u);

    EXPECT_EQ(ui.supportlabel->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(ui.donate->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(ui.supportlabel->font().bold());
    // Saved after the window was opened and still used by the click, so the address is looked up
    // when the label is clicked and not at the start.
    SettingsStore().save("donatepage", "https://example.org/give");
    test::Click(ui.supportlabel);
    test::Click(ui.donate);
    ASSERT_EQ(desktop_.opened.size(), 2u);
    EXPECT_EQ(desktop_.opened[0], MainWindow::SupportAddress());
    EXPECT_FALSE(desktop_.opened[0].empty());
    EXPECT_EQ(desktop_.opened[1], "https://example.org/give");
}

}  // namespace
}  // namespace korvane
