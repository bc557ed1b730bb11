/*
 * Turns a finished Blu-ray tree into one for AVCHD playback, changing its files in place.
 * FixAvchdTree builds one Fixer, which refers to the caller's inputs and the result being filled,
 * and calls its steps in a fixed order. A step that fails adds a warning and the next one still
 * runs. The lead-in goes in before the clip-info pass, so that pass covers the new clip too, and
 * the short names come last because the other steps find files by their long ones.
 */
#include "converter/output/avchd_stage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/file_helpers.h"
#include "converter/output/avchd_patches.h"
#include "converter/output/avchd_usb_names.h"
#include "converter/output/patch_file_bytes.h"
#include "converter/output/tree_files.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The ordinary files of a folder (hidden ones left out), in name order; none when it cannot
// be listed.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // is_regular_file follows a link to its target, so links need the separate test to be left
        // out.
        if (!name.starts_with(".") && it->is_regular_file(ec) && !it->is_symlink(ec)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Pads with zeros, so 2 gives "00002". A number above 99999 comes out longer than five digits, and
// patchmpls then refuses it as a clip name.
std::string FiveDigits(size_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%05zu", number);
    return text;
}

class Fixer {
  public:
    Fixer(const AvchdInputs& in, AvchdResult& result)
        : in_(in), bdmv_(in.brpath + "/BDMV"), result_(result) {}

    // Copies from to each of the places; the ones in BDMV/BACKUP only when the tree has that
    // folder. False (with a warning) when a copy failed.
    bool copyto(const std::string& from, const std::vector<std::string>& places) {
        bool good = true;
        for (const std::string& place : places) {
            const bool backup = place.starts_with(bdmv_ + "/BACKUP/");
            // A skipped backup place doesn't count as a failure, so a tree without backups still
            // gives true. After a failed copy the remaining places are still tried.
            if (backup && !FolderExists(fs::path(place).parent_path().string())) {
                continue;
            }
            if (!CopyOver(from, place)) {
                warn("cannot copy " + from + " to " + place);
                good = false;
            }
        }
        return good;
    }

    void warn(const std::string& text) { result_.warnings.push_back(text); }

    // The prepared movie object turns the text track on when the film starts.
    void movieobject() {
        const std::string subfix = in_.appdir + "/subfix.bdmv";
        if (!FileExists(subfix)) {
            warn(subfix + " is missing: the text track stays off");
            return;
        }
        copyto(subfix, {bdmv_ + "/MovieObject.bdmv", bdmv_ + "/BACKUP/MovieObject.bdmv"});
    }

    // The lead-in clip goes in only when the playlist takes it; otherwise everything it brought
    // into the tree goes again.
    void leadin() {
        const std::string res = LeadInResolution(in_.vwidth, in_.vheight);
        // The new clip takes the number after the count of files in STREAM: with 00001.m2ts alone
        // it becomes 00002. This relies on clips numbered without gaps; with 00001 and 00003 the
        // count gives 00003, which the check below finds taken.
        const std::string clip = FiveDigits(FilesOf(bdmv_ + "/STREAM").size() + 1);
        const std::string stream = bdmv_ + "/STREAM/" + clip + ".m2ts";
        const std::vector<std::string> infos = {bdmv_ + "/CLIPINF/" + clip + ".clpi",
                                                bdmv_ + "/BACKUP/CLIPINF/" + clip + ".clpi"};
        const auto removeClip = [&] {
            RemoveFile(stream);
            for (const std::string& info : infos) {
                RemoveFile(info);
            }
        };
        if (FileExists(stream) || FileExists(infos[0])) {
            warn("no lead-in clip: the clip name " + clip + " is taken");
            return;
        }
        // The clip's files go in before the playlist is patched, so the playlist never names a
        // clip that isn't there yet. If the stream copy fails, the clip info isn't tried.
        if (!copyto(in_.appdir + "/" + res + ".m2ts", {stream}) ||
            !copyto(in_.appdir + "/" + res + ".clpi", infos)) {
            removeClip();
            warn("no lead-in clip");
            return;
        }
        const std::string playlist = bdmv_ + "/PLAYLIST/00000.mpls";
        const PatchResult patched = patchmpls(playlist, clip, res);
        if (!patched.done) {
            removeClip();
            warn("no lead-in clip, the playlist is left as it was: " + patched.problem);
            return;
        }
        // Set only once the playlist names the clip, so an empty value tells the caller that no
        // lead-in was added. A failed backup copy after this only warns.
        result_.leadin = clip;
        copyto(playlist, {bdmv_ + "/BACKUP/PLAYLIST/00000.mpls"});
    }

    void clipinfo() {
        for (const std::string& name : FilesOf(bdmv_ + "/STREAM")) {
            if (!name.ends_with(".m2ts")) {
                continue;
            }
            // Dropping the five characters of ".m2ts" leaves the clip number fixclpi builds its
            // paths from: "00001.m2ts" gives "00001".
            if (const PatchResult fixed = fixclpi(in_.brpath, name.substr(0, name.size() - 5));
                !fixed.done) {
                warn("clip-info not corrected: " + fixed.problem);
            }
            if (in_.lpcm && !PatchFileBytes(bdmv_ + "/STREAM/" + name)) {
                warn("cannot mark " + bdmv_ + "/STREAM/" + name + " for LPCM audio");
            }
        }
    }

    void usbnames() {
        if (const int failed = avchdtousb(in_.brpath); failed != 0) {
            warn(std::to_string(failed) + " file(s) under " + in_.brpath +
                 " keep their long names");
        }
    }

  private:
    const AvchdInputs& in_;
    const std::string bdmv_;
    AvchdResult& result_;
};

}  // namespace

// Both sides must fit into 1280x720: 1280x544 gives "720p", while 960x800 gives "1080p" for its
// height alone.
std::string LeadInResolution(int vwidth, int vheight) {
    return vheight <= 720 && vwidth <= 1280 ? "720p" : "1080p";
}

bool IsHdFrame(int vwidth, int vheight) {
    return (vwidth == 1920 && vheight == 1080) || (vwidth == 1280 && vheight == 720);
}

AvchdResult FixAvchdTree(const AvchdInputs& in,
                         const std::function<void(const std::string&)>& status) {
    AvchdResult result;
    Fixer fixer(in, result);
    if (in.texttrack) {
        fixer.movieobject();
    }
    // A copied 1920x800 film gets the lead-in; a copied 1920x1080 film or a re-encoded one of any
    // size doesn't.
    if (in.nompeg2 && !IsHdFrame(in.vwidth, in.vheight)) {
        status("Patching");
        fixer.leadin();
    }
    status("Fix CLPI");
    fixer.clipinfo();
    if (in.usb) {
        status("AVCHD Disc to USB");
        fixer.usbnames();
    }
    return result;
}

}  // namespace korvane
