/*
 * Checks how the Configuration page guards its options: which changes ask or warn, which
 * combinations are refused, and what reaches the settings store in each case. Tests change a
 * control directly and then compare three things, the messages recorded by desktop_, the value
 * under the option's key in SettingsStore and what the control shows. Answers to questions must be
 * queued on desktop_ before the change, because the question comes up during it. Each
 * SettingsStore() reads the same stored settings, so values written before a window starts are
 * what that window loads.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/text_helpers.h"
#include "converter/window/clickable_label.h"
#include "window_test_support.h"

namespace korvane {
namespace {

using test::WindowTest;
using Answer = DesktopServices::Answer;
using Icon = DesktopServices::Icon;

TEST_F(WindowTest, ConflictingSettingsKeepEveryAddAndEveryPageOnConfiguration) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    // Both pages get a source first. Their add buttons are then enabled, and a click on a disabled
    // button would do nothing and prove nothing.
    test::WriteFile(src("film.mkv"), "x");
    desktop_.files.push_back(src("film.mkv"));
    ui.choosefile->click();
    desktop_.folders.push_back(src());
    ui.choosedir->click();
    ui.subsrt->setChecked(true);  // with the subtitle language at "None": rule 1
    const std::string kRule1 =
        "If using \"Load Subtitles from file\" you must set \"Preferred Subtitle Language\" to "
        "the language of your subtitle file.";

    // The four ways off the page: the two add buttons and the two page changes. Each has to run
    // into the same check.
    const std::function<void()> attempts[] = {
        [&] { ui.addfile->click(); },
        [&] { ui.adddir->click(); },
        [&] { ui.TabStrip1->setCurrentIndex(MainWindow::kTabAddFile); },
        [&] { ui.TabStrip1->setCurrentIndex(MainWindow::kTabAddDirectory); },
    };
    for (const auto& attempt : attempts) {
        // Every attempt begins on the Configuration page, and messages are cleared only after the
        // switch, so the single message counted below belongs to the attempt itself.
        ui.TabStrip1->setCurrentIndex(MainWindow::kTabConfiguration);
        desktop_.messages.clear();
        attempt();
        ASSERT_EQ(desktop_.messages.size(), 1u);
        EXPECT_EQ(desktop_.messages[0].text, kRule1);
        EXPECT_EQ(desktop_.messages[0].style.icon, Icon::exclamation);
        // A refused page change must end with the tab back on Configuration, not merely show the
        // message.
        EXPECT_EQ(ui.TabStrip1->currentIndex(), MainWindow::kTabConfiguration);
    }
    EXPECT_EQ(window->queue().count(), 0);

    // Mended, the same page change passes without a word; rule 7 is only caught on leaving.
    ui.sublang->setCurrentIndex(110);
    desktop_.messages.clear();
    ui.TabStrip1->setCurrentIndex(MainWindow::kTabAddFile);
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_EQ(ui.TabStrip1->currentIndex(), MainWindow::kTabAddFile);

    // Going back undoes rule 1 in this order: loading subtitles from file is switched off before
    // the language returns to "None", so the pair is never in conflict on the way.
    ui.TabStrip1->setCurrentIndex(MainWindow::kTabConfiguration);
    ui.subsrt->setChecked(false);
    ui.sublang->setCurrentIndex(0);
    ui.outputtype->setCurrentIndex(2);  // its note: information only
    ui.splitsize->setCurrentIndex(2);
    // Choosing the output type shows a note of its own. It is cleared here so that the one message
    // counted next is the refusal on leaving the page.
    desktop_.messages.clear();
    ui.TabStrip1->setCurrentIndex(MainWindow::kTabAddDirectory);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    // rfind with position 0 matches only at the start of the text, so this tests how the message
    // begins and leaves the rest of its wording free.
    EXPECT_EQ(desktop_.messages[0].text.rfind("Split Size cannot be set", 0), 0u);
    EXPECT_EQ(ui.TabStrip1->currentIndex(), MainWindow::kTabConfiguration);
}

TEST_F(WindowTest, OptionsWarnOrAskBeforeTheirChangeIsSaved) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<Answer> answer;  // for a question
        std::string messageStart;      // "" when nothing is said
        // Compared only when a message is expected; in the silent cases its value has no effect.
        Icon icon;
        const char* key;
        const char* stored;           // nullptr: not saved at all
        std::function<bool()> shown;  // what the control shows afterwards
    };
    // The cases run in order on one window, and each needs the state the one before it left.
    // Setting a control to the value it already has signals no change, so a case must really move
    // it: "autoupdate checked" works only because the case before it cleared the box with Yes. In
    // the same way each No comes before its Yes, since the No puts the control back and the Yes
    // can then change it again. XviD (codec 1) is not used here, because PCM stays on after its
    // Yes and the two are refused together.
    const Case cases[] = {
        {"autoupdate cleared, No", [&] { ui.autoupdate->setChecked(false); }, Answer::no,
         "Automatic Update is recommended", Icon::question, "autoupdate", "1",
         [&] { return ui.autoupdate->isChecked(); }},
        {"autoupdate cleared, Yes", [&] { ui.autoupdate->setChecked(false); }, Answer::yes,
         "Automatic Update is recommended", Icon::question, "autoupdate", "0",
         [&] { return !ui.autoupdate->isChecked(); }},
        {"autoupdate checked", [&] { ui.autoupdate->setChecked(true); }, std::nullopt, "",
         Icon::question, "autoupdate", "1", [&] { return ui.autoupdate->isChecked(); }},
        {"deletedir, No", [&] { ui.deletedir->setChecked(true); }, Answer::no,
         "STOP - IMPORTANT - WARNING\n\n", Icon::exclamation, "deletedir", nullptr,
         [&] { return !ui.deletedir->isChecked(); }},
        {"deletedir, Yes", [&] { ui.deletedir->setChecked(true); }, Answer::yes,
         "STOP - IMPORTANT - WARNING\n\n", Icon::exclamation, "deletedir", nullptr,
         [&] { return ui.deletedir->isChecked(); }},
        {"extension m2ts, No", [&] { ui.newfileext->setCurrentIndex(2); }, Answer::no,
         "Warning: Changing this option", Icon::question, "newfileext", "0",
         [&] { return ui.newfileext->currentIndex() == 0; }},
        {"extension m2ts, Yes", [&] { ui.newfileext->setCurrentIndex(2); }, Answer::yes,
         "Warning: Changing this option", Icon::question, "newfileext", "2",
         [&] { return ui.newfileext->currentIndex() == 2; }},
        {"extension back to Automatic", [&] { ui.newfileext->setCurrentIndex(0); }, std::nullopt,
         "", Icon::question, "newfileext", "0", [&] { return ui.newfileext->currentIndex() == 0; }},
        {"transcoding Never, No", [&] { ui.transcode->setCurrentIndex(2); }, Answer::no,
         "THIS OPTION SHOULD NOT BE USED!", Icon::exclamation, "transcode", "0",
         [&] { return ui.transcode->currentIndex() == 0; }},
        {"transcoding Never, Yes", [&] { ui.transcode->setCurrentIndex(2); }, Answer::yes,
         "THIS OPTION SHOULD NOT BE USED!", Icon::exclamation, "transcode", "2",
         [&] { return ui.transcode->currentIndex() == 2; }},
        {"transcoding Always", [&] { ui.transcode->setCurrentIndex(1); }, std::nullopt, "",
         Icon::question, "transcode", "1", [&] { return ui.transcode->currentIndex() == 1; }},
        {"PCM, No", [&] { ui.usepcm->setChecked(true); }, Answer::no,
         "Warning: To use this option you must have a HDMI audio decoder.", Icon::information,
         "usepcm", "0", [&] { return !ui.usepcm->isChecked(); }},
        {"PCM, Yes", [&] { ui.usepcm->setChecked(true); }, Answer::yes,
         "Warning: To use this option you must have a HDMI audio decoder.", Icon::information,
         "usepcm", "1", [&] { return ui.usepcm->isChecked(); }},
        {"AVCHD disc", [&] { ui.outputtype->setCurrentIndex(1); }, std::nullopt,
         "You must burn the resulting BDMV + CERTIFICATE folder", Icon::information, "outputtype",
         "1", [&] { return ui.outputtype->currentIndex() == 1; }},
        {"AVCHD USB", [&] { ui.outputtype->setCurrentIndex(2); }, std::nullopt,
         "Each film becomes a folder named after it", Icon::information, "outputtype", "2",
         [&] { return ui.outputtype->currentIndex() == 2; }},
        {"File", [&] { ui.outputtype->setCurrentIndex(0); }, std::nullopt, "", Icon::information,
         "outputtype", "0", [&] { return ui.outputtype->currentIndex() == 0; }},
        {"high bit rate", [&] { ui.vcodec->setCurrentIndex(3); }, std::nullopt,
         "High Bit Rate mode results in the best quality", Icon::information, "vcodec", "3",
         [&] { return ui.vcodec->currentIndex() == 3; }},
        {"x264", [&] { ui.vcodec->setCurrentIndex(2); }, std::nullopt, "", Icon::information,
         "vcodec", "2", [&] { return ui.vcodec->currentIndex() == 2; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.stored) {
            // This also shows that a No writes: for "autoupdate cleared, No" the store goes from
            // "x" to "1", the value of the box after it was put back.
            SettingsStore().save(k.key, "x");  // a handler that saves nothing leaves this
        }
        desktop_.messages.clear();
        if (k.answer) {
            // Only cases that expect a question queue an answer, and the check at the end of the
            // loop makes sure it was used.
            desktop_.answers.push_back(*k.answer);
        }
        k.change();
        if (k.messageStart.empty()) {
            EXPECT_TRUE(desktop_.messages.empty());
        } else {
            ASSERT_EQ(desktop_.messages.size(), 1u);
            EXPECT_EQ(desktop_.messages[0].text.rfind(k.messageStart, 0), 0u)
                << desktop_.messages[0].text;
            EXPECT_EQ(desktop_.messages[0].style.icon, k.icon);
            // A question has Yes and No, a note does not, so the style must agree with whether the
            // case supplied an answer.
            EXPECT_EQ(desktop_.messages[0].style.yesNo, k.answer.has_value());
            // Only the question whose Yes deletes the user's files defaults to No.
            EXPECT_EQ(desktop_.messages[0].style.noByDefault, std::string(k.key) == "deletedir");
        }
        if (k.stored) {
            EXPECT_EQ(SettingsStore().get(k.key), k.stored);
        } else {
            // Nothing was seeded for a case without a stored value, so the key must be absent
            // altogether, whichever answer was given.
            EXPECT_FALSE(SettingsStore().contains(k.key));
        }
        EXPECT_TRUE(k.shown());
        // An answer left over would mean that the question was not asked, and it would then be
        // taken by a later case's question.
        EXPECT_TRUE(desktop_.answers.empty());
    }
}

// The Configuration page saves no combination its own check refuses: the option last
// changed stays as stored, the reason shows beside the options, and the combination is saved
// whole once the options work together again.
TEST_F(WindowTest, ARefusedCombinationIsNotSavedAndSaysWhy) {
    // One pair of settings that cannot stand together, split into the half that is accepted and
    // the half that is then refused.
    struct Case {
        const char* what;
        std::function<void(const MainWindowControls&)> before;  // accepted, saved
        std::function<void(const MainWindowControls&)> change;  // refused
        // Set only where the change asks a question of its own before the combination is judged.
        std::optional<Answer> answer;
        const char* key;     // the option changed
        const char* stored;  // what the store still holds for it
        const char* message;
    };
    // XviD with AVCHD appears in both orders because the option changed last is the one held back:
    // the codec keeps "0" in the first case, the output type in the second. The PCM case answers
    // Yes and is still refused, so agreeing to the warning does not override the check.
    const Case cases[] = {
        {"AVCHD disc, then XviD", [](auto& ui) { ui.outputtype->setCurrentIndex(1); },
         [](auto& ui) { ui.vcodec->setCurrentIndex(1); }, std::nullopt, "vcodec", "0",
         "Transcoding Codec cannot be XviD when Output Type is AVCHD!"},
        {"XviD, then AVCHD USB", [](auto& ui) { ui.vcodec->setCurrentIndex(1); },
         [](auto& ui) { ui.outputtype->setCurrentIndex(2); }, std::nullopt, "outputtype", "0",
         "Transcoding Codec cannot be XviD when Output Type is AVCHD!"},
        {"AVCHD, then DVD-9 splitting", [](auto& ui) { ui.outputtype->setCurrentIndex(1); },
         [](auto& ui) { ui.splitsize->setCurrentIndex(3); }, std::nullopt, "splitsize", "0",
         "Split Size cannot be set when Output Type is AVCHD!"},
        {"XviD, then PCM", [](auto& ui) { ui.vcodec->setCurrentIndex(1); },
         [](auto& ui) { ui.usepcm->setChecked(true); }, Answer::yes, "usepcm", "0",
         "Use PCM cannot be enabled when the transcoding codec is XviD."},
        {"subtitles from file without a language", [](auto&) {},
         [](auto& ui) { ui.subsrt->setChecked(true); }, std::nullopt, "subsrt", "0",
         "If using \"Load Subtitles from file\" you must set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* key :
             {"outputtype", "vcodec", "splitsize", "usepcm", "subsrt", "sublang", "transcode"}) {
            // The store outlives each window, so every option is put back to "0" before the next
            // window starts and loads it. The subtitle case depends on this, since sublang "0" is
            // the "None" that makes it a conflict.
            SettingsStore().save(key, "0");
        }
        desktop_.messages.clear();
        auto window = StartInstalled();
        const MainWindowControls& ui = window->controls();
        c.before(ui);
        // The accepted half may show a note, as the AVCHD output types do; that is not part of
        // what is tested.
        desktop_.messages.clear();
        if (c.answer) {
            desktop_.answers.push_back(*c.answer);
        }
        c.change(ui);
        EXPECT_EQ(SettingsStore().get(c.key), c.stored);
        ASSERT_NE(ui.optionconflict, nullptr);
        // isHidden() reports the label's own state. isVisible() would also be false whenever the
        // page or window around the label is not on screen.
        EXPECT_FALSE(ui.optionconflict->isHidden());
        EXPECT_NE(ui.optionconflict->text().toStdString().find(c.message), std::string::npos)
            << ui.optionconflict->text().toStdString();
        // The next start shows what was stored, which the check accepts.
        window.reset();
        desktop_.messages.clear();
        // The second window loads only what was stored, so the refused option is back at "0", the
        // conflict label is hidden and the check passes.
        auto again = StartInstalled();
        EXPECT_TRUE(again->controls().optionconflict->isHidden());
        EXPECT_EQ(again->checkconfig(), true);
    }

    // Mended: AVCHD + XviD refused, then the output type back to File saves the codec too.
    for (const char* key : {"outputtype", "vcodec", "splitsize", "usepcm", "subsrt"}) {
        SettingsStore().save(key, "0");
    }
    desktop_.messages.clear();
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    // Output type 1 is saved, then codec 1 conflicts with it and the store keeps "0" for the codec
    // while the control shows 1. Returning the output type to 0 ends the conflict, and that one
    // change saves both: vcodec becomes "1" and outputtype "0".
    ui.outputtype->setCurrentIndex(1);
    ui.vcodec->setCurrentIndex(1);
    EXPECT_EQ(SettingsStore().get("vcodec"), "0");
    ui.outputtype->setCurrentIndex(0);
    EXPECT_EQ(SettingsStore().get("vcodec"), "1");
    EXPECT_EQ(SettingsStore().get("outputtype"), "0");
    EXPECT_TRUE(ui.optionconflict->isHidden());
}

TEST_F(WindowTest, TheSoundHelpIsFifteenLines) {
    auto window = StartInstalled();
    // The help hangs on a label, not a button, so the click is sent through the test helper.
    test::Click(window->controls().Label15);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    const std::string& text = desktop_.messages[0].text;
    EXPECT_EQ(desktop_.messages[0].style.icon, Icon::information);
    // Fourteen line breaks separate fifteen lines, because the text ends with a word and not with
    // a break, as the last check confirms.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
    EXPECT_EQ(text.rfind("If you get NO SOUND when playing any file do the following: \n", 0), 0u);
    EXPECT_TRUE(EndsWith(text, "\"Always Transcode DTS\"\noption in the config tab."));
}

}  // namespace
}  // namespace korvane
