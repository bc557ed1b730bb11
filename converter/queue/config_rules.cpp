/*
 * Checks a job's settings before it is queued and returns the first conflict as a ready message,
 * or nothing when the rules pass. SubtitleConflict and OutputConflict look at the option values
 * alone; FirstOptionConflict runs just these two, while FirstConfigConflict puts the folder checks
 * between them and a FAT32 check last. Folder comparisons go through Resolved, so they work on
 * real locations instead of the typed text. No state is kept between calls.
 */
#include "converter/queue/config_rules.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/disk_helpers.h"

namespace korvane {

const char* const kFat32TempMessage =
    "The temp folder cannot be located on a FAT32 formatted drive.\n"
    "korvane needs to be able to write files larger then 4gb to the temp folder.";

const char* const kNetworkTempQuestion =
    "You have selected a network folder as the temp directory!\n"
    "korvane's performance may be significantly reduced when using a network folder as the "
    "temp.\n\nAre you sure you want to use a network folder?";

namespace {

// These have to match the numbering in ConfigInputs: kXvid is compared with vcodec, kNever with
// transcode.
constexpr int kXvid = 1;
constexpr int kNever = 2;

// An absolute, normalised form of the path; where it (or an ancestor) exists, its real
// location, so links and "/./" parts do not matter.
std::filesystem::path Resolved(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // When the real location can't be worked out, the path is tidied as text only, so "/a/./b"
    // still becomes "/a/b" but links stay unresolved.
    if (ec) {
        p = fs::absolute(path, ec).lexically_normal();
    }
    // "/a/b/" and "/a/b" are one folder.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) {
        p = p.parent_path();
    }
    return p;
}

}  // namespace

bool IsSameOrInside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) {
        return false;
    }
    const std::filesystem::path p = Resolved(path);
    const std::filesystem::path f = Resolved(folder);
    auto pi = p.begin();
    // Compares whole path elements, not characters: "/tmp/work2" is not inside "/tmp/work",
    // because "work2" differs from "work", while "/tmp/work/in/a.mkv" is. A path that runs out of
    // elements first is a parent of the folder, so it fails too.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) {
            continue;  // the empty last element of a path ending in "/"
        }
        if (pi == p.end() || *pi != *fi) {
            return false;
        }
    }
    return true;
}

bool IsSameFolder(const std::string& a, const std::string& b) {
    // The empty checks come first so that two unset fields don't count as the same folder.
    return !a.empty() && !b.empty() && Resolved(a) == Resolved(b);
}

bool IsNetworkFileSystem(const std::string& fileSystem) {
    static constexpr std::array<const char*, 16> kNetwork = {
        "NFS", "NFS4", "CIFS",  "SMB3",      "SMBFS", "SSHFS",  "CEPH",   "GLUSTERFS",
        "AFS", "9P",   "DAVFS", "CURLFTPFS", "NCPFS", "LUSTRE", "BEEGFS", "RCLONE"};
    // The match is exact and case-sensitive, so names must arrive in upper case; one that isn't
    // listed counts as local.
    for (const char* name : kNetwork) {
        if (fileSystem == name) {
            return true;
        }
    }
    return false;
}

namespace {

// Rules 1 and 2: the subtitle options.
std::optional<ConfigRefusal> SubtitleConflict(const ConfigInputs& in) {
    if (in.sublang == 0 && in.subsrt) {
        return ConfigRefusal{
            "If using \"Load Subtitles from file\" you must set \"Preferred Subtitle Language\" "
            "to the language of your subtitle file."};
    }
    // Applies to File output only: a chosen language with transcode 2 is refused for outputtype 0
    // but passes for 1 and 2.
    if (in.sublang != 0 && in.outputtype == 0 && in.transcode == kNever) {
        return ConfigRefusal{
            "Subtitle support requires Video Transcoding to be enabled.\n"
            "Either set subtitles to None, or set Video Transcoding to Automatic."};
    }
    return std::nullopt;
}

// Rules 6 to 8: the output type, the codec, splitting and PCM.
std::optional<ConfigRefusal> OutputConflict(const ConfigInputs& in) {
    const bool avchd = in.outputtype == 1 || in.outputtype == 2;
    if (avchd && in.vcodec == kXvid) {
        return ConfigRefusal{"Transcoding Codec cannot be XviD when Output Type is AVCHD!"};
    }
    if (avchd && in.splitsize != 0) {
        return ConfigRefusal{
            "Split Size cannot be set when Output Type is AVCHD!\n"
            "AVCHD output requires a disc or drive large enough to fit the whole movie.\n"
            "For USB mode, The output will be FAT32 compliant, but you still require a drive "
            "with enough free space for the whole movie.\n\n"
            "Splitting onto multiple individual AVCHD discs is not currently supported."};
    }
    // AVCHD with XviD has already returned above, so among the three output types this catches
    // File output.
    if (in.usepcm && in.vcodec == kXvid) {
        return ConfigRefusal{"Use PCM cannot be enabled when the transcoding codec is XviD."};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ConfigRefusal> FirstConfigConflict(const ConfigInputs& in) {
    if (auto refusal = SubtitleConflict(in)) {
        return refusal;
    }
    // A source in the temp folder would meet the job's own temp files there. Without a temp
    // folder nothing can be converted at all.
    if (in.tempdir.empty() || IsSameOrInside(in.filesource, in.tempdir) ||
        IsSameFolder(in.dirsource, in.tempdir)) {
        return ConfigRefusal{"Source Directory and Temp Directory cannot be the same!"};
    }
    if (IsSameFolder(in.dirdest, in.tempdir)) {
        return ConfigRefusal{"Destination Directory and Temp Directory cannot be the same!"};
    }
    if (auto refusal = OutputConflict(in)) {
        return refusal;
    }
    // The only refusal here marked critical; the others keep the default and count as warnings.
    if (FileSystemOf(in.tempdir) == "FAT32") {
        return ConfigRefusal{kFat32TempMessage, true};
    }
    return std::nullopt;
}

std::optional<ConfigRefusal> FirstOptionConflict(const ConfigInputs& in) {
    if (auto refusal = SubtitleConflict(in)) {
        return refusal;
    }
    return OutputConflict(in);
}

}  // namespace korvane
