// Settings validation and the option warnings: checkconfig refuses conflicting settings before
// anything is queued and whenever the Configuration page is left; a few options warn or ask
// before their change is saved; the temp folder refuses FAT drives and asks about network
// folders.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "common/disk_helpers.h"
#include "common/file_helpers.h"
#include "converter/queue/config_rules.h"
#include "converter/window/clickable_label.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"

namespace korvane {

namespace {

using Answer = DesktopServices::Answer;
using Icon = DesktopServices::Icon;

// Guards the options: conflicting ones are refused, risky ones are explained or asked about, and
// accepted ones go to store_. connectChecks ties the widgets to the handlers through signals that
// also fire when code changes a widget, so a handler that takes back a choice is run again with
// the restored value. Options that depend on one another go through saveOption, which writes them
// only as a set that works together. checkconfig makes the wider test, with source and folder
// paths added. Handlers that store a setting do nothing until isloaded_ is set.
constexpr DesktopServices::Style kQuestionExclamation{Icon::exclamation, true, false};
constexpr DesktopServices::Style kQuestionInformation{Icon::information, true, false};

// Positions in the combo boxes: kNever belongs to transcode, the two AVCHD values to outputtype
// and kHighBitrate to vcodec. If entries are reordered, these must follow, or a warning appears
// for the wrong choice.
constexpr int kNever = 2;
constexpr int kAvchdDisc = 1;
constexpr int kAvchdUsb = 2;
constexpr int kHighBitrate = 3;

constexpr const char* kHelpText =
    "If you get NO SOUND when playing any file do the following: \n"
    "1. Make sure you use PS3 firmware 2.53 or higher.\n"
    "2. Set file extension to Automatic in korvane config tab.\n"
    "3. Stream with TVersity or PS3 Media Server (WMP does not work).\n"
    "If this does not work: Check the \"Use Old File Format\" box in korvane config tab.\n"
    "\n"
    "If you get STATIC or NO SOUND when playing DTS files:\n"
    "1. While playing the movie, press the Triangle button.\n"
    "2. Goto Audio and press X and make sure the setting is \"Left + Right\".\n"
    "3. Goto Volume and press X and make sure the setting is \"Normal\".\n"
    "If this does not work: Check the \"Always Transcode DTS\" box in korvane config tab.\n"
    "\n"
    "If you do not have an audio receiver, or your receiver does not\n"
    "support DTS, you will need to check the \"Always Transcode DTS\"\n"
    "option in the config tab.";

std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

}  // namespace

// Reads only the seven options that must agree with each other. The path fields of the result stay
// unset; checkconfig fills them in, while saveOption tests without them.
ConfigInputs MainWindow::shownOptions() const {
    ConfigInputs in;
    in.sublang = ui_.sublang->currentIndex();
    in.transcode = ui_.transcode->currentIndex();
    in.outputtype = ui_.outputtype->currentIndex();
    in.vcodec = ui_.vcodec->currentIndex();
    in.splitsize = ui_.splitsize->currentIndex();
    in.subsrt = ui_.subsrt->isChecked();
    in.usepcm = ui_.usepcm->isChecked();
    return in;
}

// Returns true when the settings can be queued. On a conflict it has already shown the message by
// the time it returns false, so callers only have to stop and, where needed, show the
// Configuration page.
bool MainWindow::checkconfig() {
    ConfigInputs in = shownOptions();
    in.filesource = TextOf(ui_.filesource);
    in.dirsource = TextOf(ui_.dirsource);
    in.dirdest = TextOf(ui_.dirdest);
    in.tempdir = TextOf(ui_.tempdir);
    // Only the first conflict is reported; if there is a second one, it shows up at the next
    // check, once the first is solved.
    const std::optional<ConfigRefusal> refusal = FirstConfigConflict(in);
    if (!refusal) {
        return true;
    }
    desktop_.MsgBox(refusal->message,
                    refusal->critical ? DesktopServices::kCritical : DesktopServices::kWarning);
    return false;
}

// Options outside kChecked are stored directly from value. For the seven in it, value is not used:
// the state is read back from the widgets, so a widget must already show its new setting when this
// is called.
void MainWindow::saveOption(const char* key, const std::string& value) {
    static constexpr std::string_view kChecked[] = {
        "sublang", "subsrt", "transcode", "outputtype", "vcodec", "splitsize", "usepcm"};
    bool checked = false;
    for (std::string_view name : kChecked) {
        // name is a string_view, so this compares the text of the key and not the pointers.
        checked = checked || name == key;
    }
    if (!checked) {
        store_.save(key, value);
        return;
    }
    const ConfigInputs in = shownOptions();
    // A stored combination the check refuses would reach the next batch run and the next
    // start: it stays as it was until the options shown work together.
    if (const std::optional<ConfigRefusal> refusal = FirstOptionConflict(in)) {
        // The widget keeps the refused choice while the store keeps the old one. The label tells
        // the user about this difference without a message box at each change.
        ui_.optionconflict->setText(QString::fromStdString("Not saved: " + refusal->message));
        ui_.optionconflict->show();
        return;
    }
    ui_.optionconflict->clear();
    ui_.optionconflict->hide();
    // All seven are written, not just the one that changed, because earlier changes may have been
    // held back. If vcodec was changed during a conflict and a later change to transcode solves
    // it, this is where the vcodec choice reaches the store. The two check boxes convert to 0 or
    // 1, the same form the handlers pass.
    const std::pair<const char*, int> positions[] = {
        {"sublang", in.sublang}, {"transcode", in.transcode}, {"outputtype", in.outputtype},
        {"vcodec", in.vcodec},   {"splitsize", in.splitsize}, {"subsrt", in.subsrt},
        {"usepcm", in.usepcm},
    };
    for (const auto& [name, position] : positions) {
        store_.save(name, std::to_string(position));
    }
}

void MainWindow::TabStrip1_Click(int index) {
    // Every page but Configuration needs settings that can be queued; the check also runs when
    // going from one of those pages to the other.
    if (index != kTabConfiguration && !checkconfig()) {
        // This emits currentChanged again, now with kTabConfiguration. The condition above then
        // fails on its first half, so the check is not repeated and the calls end there.
        ui_.TabStrip1->setCurrentIndex(kTabConfiguration);
    }
}

void MainWindow::Label15_Click() {
    desktop_.MsgBox(kHelpText, DesktopServices::kInformation);
}

// Returns true only when the folder was taken. Both tests come before the save, so after a refusal
// the store and the field are as they were; a caller whose field holds typed text must put the old
// path back itself.
bool MainWindow::settempfolder(const std::string& folder) {
    if (FileSystemOf(folder) == "FAT32") {
        desktop_.MsgBox(kFat32TempMessage, DesktopServices::kCritical);
        return false;
    }
    // A network folder is a matter of choice, so it is allowed after a yes, while FAT32 above is
    // refused without a question. The && keeps the question from appearing for local folders.
    if (IsNetworkFileSystem(FileSystemOf(folder)) &&
        desktop_.MsgBox(kNetworkTempQuestion, DesktopServices::kQuestion) != Answer::yes) {
        return false;
    }
    store_.save("tempdir", folder);
    ui_.tempdir->setText(QString::fromStdString(folder));
    return true;
}

// Switching on is saved at once and only switching off is questioned. A toggle before isloaded_ is
// set neither asks nor saves.
void MainWindow::autoupdate_Click(bool checked) {
    if (!isloaded_) {
        return;
    }
    if (checked) {
        store_.save("autoupdate", "1");
        return;
    }
    const Answer answer = desktop_.MsgBox(
        "Automatic Update is recommended to keep korvane up to date.\n"
        "Disable only if you are about to downgrade due to a problem with this version.\n\n"
        "korvane 2.3.2 and below does not support this feature and so will always auto update "
        "to the latest version regardless of this setting.\n\n"
        "Are you sure you want to disable updates?",
        DesktopServices::kQuestion);
    if (answer == Answer::yes) {
        store_.save("autoupdate", "0");
    } else {
        ui_.autoupdate->setChecked(true);  // its own handler saves "1"
    }
}

void MainWindow::deletedir_Click(bool checked) {
    // Never loaded or saved: each start begins with the box clear.
    if (!checked) {
        return;
    }
    const Answer answer = desktop_.MsgBox(
        "STOP - IMPORTANT - WARNING\n\n"
        "This option can be dangerous!!\n"
        "After successful conversion of supported video files the entire Source Directory and "
        "all contents will be deleted, including non video files.\n"
        "Do not use this option on the root of your drive, or if the Source Directory contains "
        "important files.\n\n"
        "Are you absolutely sure you want to enable this option?",
        DesktopServices::kDangerousQuestion);
    if (answer != Answer::yes) {
        // Clearing the box runs this handler again with checked false, which returns at once, so
        // the question is not repeated.
        ui_.deletedir->setChecked(false);
    }
}

void MainWindow::newfileext_Change(int position) {
    // Qt reports position -1 when a combo box has no current entry; that is no choice and must not
    // be stored.
    if (!isloaded_ || position < 0) {
        return;
    }
    // Going back to the first entry needs no warning, and it is also the way a refused change gets
    // stored.
    if (position == 0) {
        store_.save("newfileext", "0");
        return;
    }
    const Answer answer = desktop_.MsgBox(
        "Warning: Changing this option to anything but Automatic may make the file unplayable "
        "on the PS3.\n"
        "This option only renames the file after conversion, it does not set a real container "
        "type.\n\n"
        "Changing the extension does NOT result in conversion to different output types, it "
        "just RENAMES the file after conversion.\n\n"
        "Are you sure you want to change the file extension?",
        DesktopServices::kQuestion);
    if (answer == Answer::yes) {
        store_.save("newfileext", std::to_string(position));
    } else {
        // A no goes back to the first entry, not to the previous one. With 1 stored, picking 2 and
        // answering no leaves both the box and the store at 0.
        ui_.newfileext->setCurrentIndex(0);  // its own handler saves "0"
    }
}

// The two AVCHD choices only inform, so there is no answer to act on and each valid position goes
// on to saveOption. Closing the message does not undo the choice.
void MainWindow::outputtype_Change(int position) {
    if (!isloaded_ || position < 0) {
        return;
    }
    if (position == kAvchdDisc) {
        desktop_.MsgBox(
            "You must burn the resulting BDMV + CERTIFICATE folder to the root of your DVD/BD-R "
            "disc.\n\n"
            "You need to create a UDF 2.50 disc, not a standard DVD UDF, failure to do this "
            "properly will result in \"This disc is unplayable\" error when you start the disc in "
            "the PS3.\n\n"
            "You can create a UDF 2.50 disc with Nero (not express), create a new DVD-ROM (UDF) "
            "disc, in Multisession tab select \"No Multisession\" and in UDF tab set \"Manual "
            "Settings\" \"Physical Parition\" \"UDF 2.50\"",
            DesktopServices::kInformation);
    } else if (position == kAvchdUsb) {
        desktop_.MsgBox(
            "Each film becomes a folder named after it in your output directory, holding a "
            "folder named AVCHD (for example OUTPUT/film/AVCHD).\n"
            "You need to copy that AVCHD folder (not just its contents) to the root of your USB "
            "drive, formatted FAT32.\n\n"
            "For example, if your USB drive is mounted at /media/usb then the path to the BDMV "
            "folder should be /media/usb/AVCHD/BDMV\n\n"
            "It is only possible to have one AVCHD folder on a USB drive.",
            DesktopServices::kInformation);
    }
    saveOption("outputtype", std::to_string(position));
}

void MainWindow::transcode_Change(int position) {
    if (!isloaded_ || position < 0) {
        return;
    }
    if (position == kNever) {
        const Answer answer = desktop_.MsgBox(
            "THIS OPTION SHOULD NOT BE USED!\n\n"
            "korvane detects which files are playable automatically.\n\n"
            "Some x264 files are not PS3 compatible and korvane needs to transcode them in order "
            "for you to play them, if you disable this transcoding you will get video with black "
            "screen.\n\n"
            "In the old korvane 1.x it was necessary to Never Transcode if splitting files, this "
            "is no longer the case with korvane's built in splitter.\n\n"
            "Transcoding is required for Subtitles support!\n"
            "If you do not want to encode subtitles set Preferred Subtitle Language to None and "
            "uncheck Load Subtitles from SRT instead of changing this option.\n\n"
            "If you are not sure what you are doing please change it back to Automatic mode!\n\n"
            "Are you sure you want to disable transcoding?",
            kQuestionExclamation);
        if (answer != Answer::yes) {
            // This runs the handler again for position 0, which calls saveOption before control
            // comes back here.
            ui_.transcode->setCurrentIndex(0);
        }
    }
    // After a no, position is still 2 although the box shows 0, so the index is read again. The
    // save is then made a second time with the same state, which changes nothing.
    saveOption("transcode", std::to_string(ui_.transcode->currentIndex()));
}

// Only switching on asks, since it depends on the user's audio equipment. Both ways go through
// saveOption because usepcm is one of the options that can conflict.
void MainWindow::usepcm_Click(bool checked) {
    if (!isloaded_) {
        return;
    }
    if (!checked) {
        saveOption("usepcm", "0");
        return;
    }
    const Answer answer = desktop_.MsgBox(
        "Warning: To use this option you must have a HDMI audio decoder.\n"
        "If you only use optical audio you will only hear sound from the front left and right "
        "channels.\n\n"
        "Do you have a HDMI audio receiver?",
        kQuestionInformation);
    if (answer == Answer::yes) {
        saveOption("usepcm", "1");
    } else {
        // The box is cleared first and the save happens inside that call, so the store is not
        // given "1" in between.
        ui_.usepcm->setChecked(false);  // its own handler saves "0"
    }
}

// The high bitrate message is for information only; the choice is saved unless it conflicts with
// the other options.
void MainWindow::vcodec_Change(int position) {
    if (!isloaded_ || position < 0) {
        return;
    }
    if (position == kHighBitrate) {
        desktop_.MsgBox(
            "High Bit Rate mode results in the best quality during transcoding, but the file "
            "size will be several times the size of the original.\n"
            "Use only if you dont care about file size but want the best quality.",
            DesktopServices::kInformation);
    }
    saveOption("vcodec", std::to_string(position));
}

// toggled and currentIndexChanged fire for changes made by code as well as by the user. The
// handlers rely on this when they reset a widget, and it is also why they need isloaded_. With
// signals for user actions only, a refused choice would be reset on screen but not saved.
void MainWindow::connectChecks() {
    connect(ui_.autoupdate, &QCheckBox::toggled, this, [this](bool on) { autoupdate_Click(on); });
    connect(ui_.deletedir, &QCheckBox::toggled, this, [this](bool on) { deletedir_Click(on); });
    connect(ui_.usepcm, &QCheckBox::toggled, this, [this](bool on) { usepcm_Click(on); });
    connect(ui_.newfileext, &QComboBox::currentIndexChanged, this,
            [this](int position) { newfileext_Change(position); });
    connect(ui_.outputtype, &QComboBox::currentIndexChanged, this,
            [this](int position) { outputtype_Change(position); });
    connect(ui_.transcode, &QComboBox::currentIndexChanged, this,
            [this](int position) { transcode_Change(position); });
    connect(ui_.vcodec, &QComboBox::currentIndexChanged, this,
            [this](int position) { vcodec_Change(position); });
    connect(ui_.TabStrip1, &QTabWidget::currentChanged, this,
            [this](int index) { TabStrip1_Click(index); });
    // onClick is a plain callable and not a signal, so it is assigned, and a later assignment
    // would replace this one.
    ui_.Label15->onClick = [this] { Label15_Click(); };
}

}  // namespace korvane
