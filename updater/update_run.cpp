#include "updater/update_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include <limits>
#include <optional>
#include <vector>

#include "common/file_helpers.h"
#include "common/instance_lock.h"
#include "common/settings_store.h"
#include "common/start_process.h"
#include "common/text_helpers.h"
#include "updater/downloader.h"
#include "updater/entry_paths.h"
#include "updater/file_swap.h"
#include "updater/update_address.h"
#include "updater/update_dialogs.h"
#include "updater/update_list.h"

namespace korvane {

namespace {

using Icon = UpdateDialogs::Icon;

const std::string kRestartAdvice =
    "Please close and restart korvane to attempt to fix the problem.\n"
    "If that does not work you should reinstall korvane from the setup file.";
const std::string kCouldNotDownload =
    "A new version of korvane is available but could not be downloaded!";

std::string Setting(const SettingsStore& store, const char* key, const char* fallback) {
    return store.contains(key) ? store.get(key) : fallback;
}

// A plain file of that name, as the update run means "present": not a folder.
bool fileispresent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Whole(double number) {
    return std::to_string(static_cast<long long>(number));
}

std::string Md5Of(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex().toStdString();
}

// One line of the list with what the run knows of it.
struct ListLine {
    std::optional<UpdateEntry> entry;
    std::string relative;  // the checked path of a "file" or "dir" entry; "" when refused
    std::string refusal;
    bool changed = false;
};

class UpdateRun {
  public:
    UpdateRun(std::string folder, UpdateDialogs& dialogs)
        : folder_(std::move(folder)), dialogs_(dialogs) {}

    void run(bool unloop);

  private:
    // The list's lines with their checked paths, and whether each differs from the stored list.
    std::vector<ListLine> readLines(const std::string& text, const std::string& filelist) const;
    // Before anything is downloaded: every changed entry must stay inside the program folder.
    // The check stops where a newer list version would end the run. False (after telling the
    // user) when one does not; else the changed entries' paths.
    bool checkChangedPaths(const std::vector<ListLine>& lines,
                           std::vector<std::string>& changedPaths) const;
    // Swaps every fetched file into place and stores the list; tells the user how it went.
    void install(const std::vector<ListLine>& lines, const std::string& text) const;
    std::string path(const ListLine& line) const { return folder_ + "/" + line.relative; }
    void removeLeftovers(const ListLine& line) const;
    // Fetches a changed file into ".new" and checks it against its entry; "" when it is right,
    // else what is wrong with it.
    std::string fetch(const ListLine& line, Downloader& downloader, const std::string& base,
                      int token) const;

    std::string folder_;
    UpdateDialogs& dialogs_;
};

void UpdateRun::removeLeftovers(const ListLine& line) const {
    if (line.entry && line.entry->linetype == "file" && !line.relative.empty()) {
        RemoveFile(path(line) + ".new");
        RemoveFile(path(line) + ".old");
    }
}

std::string UpdateRun::fetch(const ListLine& line, Downloader& downloader, const std::string& base,
                             int token) const {
    const UpdateEntry& entry = *line.entry;
    const double expected = NumberOf(entry.filesize);
    const long long maxBytes = expected <= 0      ? 0
                               : expected >= 9e18 ? std::numeric_limits<long long>::max()
                                                  : static_cast<long long>(expected);
    FetchResult result;
    if (!downloader.downloadtofile(FileAddress(base, line.relative, token), path(line), maxBytes,
                                   result)) {
        return line.relative + ": " + result.why + ".";
    }
    const double length = BigFileSize(path(line) + ".new");
    if (length != expected) {
        return line.relative + ": " + Whole(length) +
               " bytes arrived where the update list names " + Whole(expected) + ".";
    }
    const std::string digest = Md5Of(path(line) + ".new");
    if (digest.empty() || digest != ToLower(TrimSpaces(entry.filemd5))) {
        return line.relative +
               ": the file that arrived is not the one the update list names (its MD5 digest "
               "differs).";
    }
    return {};
}

void UpdateRun::run(bool unloop) {
    const int token = NoCacheToken();
    const std::string converter = folder_ + "/korvane";
    if (!fileispresent(converter)) {
        const SettingsStore store;
        dialogs_.MsgBox(
            "The korvane program was not found and could not be started\n"
            "This program is intended to be update and already installed application.\n"
            "You can download korvane at " +
                Setting(store, "homepage", kDefaultHomePage),
            Icon::error);
        return;
    }
    if (!unloop) {
        startprocess({converter, "-unloop"});
    }
    const InstanceLock lock("loader");
    if (!lock.acquired()) {
        return;
    }
    const UpdaterSettings settings = UpdaterSettings::Load();
    const std::string base = CheckedBaseAddress(settings.updatebase);
    if (base.empty()) {
        dialogs_.MsgBox("korvane was not updated: its update address \"" + settings.updatebase +
                            "\" is not an HTTPS address.\n"
                            "Updates are fetched over HTTPS only, so that nobody on the way can "
                            "change them. Please correct \"updatebase\" in " +
                            SettingsStore::FilePath() + ".",
                        Icon::warning);
        return;
    }

    const std::string filelist = ReadWholeFile(folder_ + "/files.lst");
    Downloader downloader(IsLoopbackAddress(base));
    FetchResult fetched;
    std::string text = downloader.downloadtocache(UpdateListAddress(base, token), fetched);
    if (fetched.refused) {
        dialogs_.MsgBox("korvane could not look for updates safely: the update list at " + base +
                            "files.lst was refused because " + fetched.why +
                            ".\nNothing was downloaded or changed.",
                        Icon::warning);
        return;
    }
    text = NormaliseUpdateList(text);
    if (!HasListMarkers(text)) {
        return;  // unreachable, empty or not an update list: nothing to say
    }

    const std::vector<ListLine> lines = readLines(text, filelist);
    std::vector<std::string> changedPaths;
    if (!checkChangedPaths(lines, changedPaths)) {
        return;
    }

    // First pass: ask once when asked to, create folders, fetch every changed file.
    bool asked = false;
    bool underway = false;
    std::string failure;
    for (const ListLine& line : lines) {
        if (!line.entry || !failure.empty()) {
            continue;
        }
        const UpdateEntry& entry = *line.entry;
        if (entry.linetype == "ver") {
            if (NumberOf(entry.filesize) > kListVersion) {
                dialogs_.MsgBox("A new version of korvane is available!\nPlease visit " +
                                    settings.downloadpage + " to download it.",
                                Icon::information);
                return;
            }
            continue;  // a version entry names no file: nothing to fetch
        }
        removeLeftovers(line);
        if (!line.changed) {
            continue;
        }
        if (!underway && !CanUpdateFolder(folder_, changedPaths)) {
            dialogs_.MsgBox(
                "A new version of korvane is available!\n"
                "korvane is installed for the whole system in " +
                    folder_ +
                    ", which you cannot change: it is updated with the system's "
                    "packages.",
                Icon::information);
            return;
        }
        if (settings.autoupdate == "0" && !asked) {
            if (!dialogs_.AskYesNo(
                    "A new version of korvane is available!\nDo you want to update now?")) {
                return;
            }
            asked = true;
        }
        underway = true;
        if (entry.linetype == "dir") {
            ::mkdir(path(line).c_str(), 0777);  // an existing folder is fine
            continue;
        }
        failure = fetch(line, downloader, base, token);
    }
    if (!underway) {
        return;
    }
    if (!failure.empty()) {
        for (const ListLine& line : lines) {
            removeLeftovers(line);
        }
        dialogs_.MsgBox(kCouldNotDownload + "\n" + kRestartAdvice + "\n" + failure, Icon::warning);
        return;
    }

    install(lines, text);
}

std::vector<ListLine> UpdateRun::readLines(const std::string& text,
                                           const std::string& filelist) const {
    std::vector<ListLine> lines;
    for (const std::string& textLine : SplitCrLf(text)) {
        ListLine line;
        line.entry = EntryOf(textLine);
        if (line.entry && line.entry->linetype != "ver") {
            const EntryPath checked = CheckedEntryPath(folder_, line.entry->filename);
            line.relative = checked.relative;
            line.refusal = checked.refusal;
            line.changed = shouldupdatefile(filelist, *line.entry);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool UpdateRun::checkChangedPaths(const std::vector<ListLine>& lines,
                                  std::vector<std::string>& changedPaths) const {
    for (const ListLine& line : lines) {
        if (!line.entry) {
            continue;
        }
        if (line.entry->linetype == "ver") {
            if (NumberOf(line.entry->filesize) > kListVersion) {
                break;
            }
            continue;
        }
        if (!line.changed) {
            continue;
        }
        if (!line.refusal.empty()) {
            dialogs_.MsgBox(
                kCouldNotDownload + "\nThe update list names \"" + line.entry->filename +
                    "\", which is not a place inside the program folder: " + line.refusal +
                    ".\nNothing was downloaded or changed.",
                Icon::warning);
            return false;
        }
        changedPaths.push_back(line.relative);
    }
    return true;
}

void UpdateRun::install(const std::vector<ListLine>& lines, const std::string& text) const {
    // In list order; a file that cannot be put in place does not stop the others.
    bool swapFailed = false;
    for (const ListLine& line : lines) {
        if (line.entry && line.entry->linetype == "file" && line.changed &&
            !SwapIntoPlace(path(line))) {
            swapFailed = true;
        }
    }
    if (swapFailed) {
        // The stored list stays the old one: the next run finds the same changes and tries again.
        dialogs_.MsgBox(
            "An korvane Automatic Update as failed!\n"
            "Your installation may now be corrupted.\n" +
                kRestartAdvice,
            Icon::error);
        return;
    }
    RemoveFile(folder_ + "/files.lst.old");  // left by earlier versions of the updater
    if (!WriteFileAtomically(folder_ + "/files.lst", text + "\r\n")) {
        // The files are in place but the list is not: saying "installed" would be untrue, and
        // the next run fetches the same entries again.
        dialogs_.MsgBox(
            "An korvane Automatic Update as failed!\n"
            "Your installation may now be corrupted.\n" +
                kRestartAdvice,
            Icon::error);
        return;
    }
    dialogs_.MsgBox(
        "An update to korvane has been downloaded and installed!\n"
        "Please restart korvane to load the new version.",
        Icon::information);
}

}  // namespace

UpdaterSettings UpdaterSettings::Load() {
    const SettingsStore store;
    return {store.get("autoupdate"), Setting(store, "updatebase", kDefaultUpdateBase),
            Setting(store, "homepage", kDefaultHomePage),
            Setting(store, "downloadpage", kDefaultDownloadPage)};
}

void runupdate(const std::string& folder, bool unloop, UpdateDialogs& dialogs) {
    UpdateRun(folder, dialogs).run(unloop);
}

}  // namespace korvane
