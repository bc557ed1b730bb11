#pragma once

#include <optional>
#include <string>

namespace korvane {

// What the settings check looks at: the Configuration page's choices and the folder fields.
struct ConfigInputs {
    int sublang = 0;     // 0 is "None"
    int transcode = 0;   // 0 Automatic, 1 Always, 2 Never
    int outputtype = 0;  // 0 File, 1 AVCHD - Disc, 2 AVCHD - USB
    int vcodec = 0;      // 1 is "XviD (Medium)"
    int splitsize = 0;   // 0 is "None"
    bool subsrt = false;
    bool usepcm = false;
    std::string filesource;
    std::string dirsource;
    std::string dirdest;
    std::string tempdir;
};

// A refusal: the message and whether it is critical (else a warning).
struct ConfigRefusal {
    std::string message;
    bool critical = false;
};

// The first rule the settings break, in the order the user is told about them; nothing when
// they may be queued.
std::optional<ConfigRefusal> FirstConfigConflict(const ConfigInputs& in);
// The same rules on the options alone (subtitles, transcoding, output type, codec, splitting,
// PCM), the folders left aside: what the Configuration page refuses to save.
std::optional<ConfigRefusal> FirstOptionConflict(const ConfigInputs& in);

// Why a folder cannot hold korvane's temp files: korvane writes files larger than 4 GiB there.
extern const char* const kFat32TempMessage;
// The question asked before a folder on a network file system becomes the temp folder.
extern const char* const kNetworkTempQuestion;

// A file-system name as FileSystemOf gives it that lies on another machine (NFS, SMB, SSHFS...).
bool IsNetworkFileSystem(const std::string& fileSystem);

// True when path is folder itself or lies anywhere below it. Both are compared as absolute,
// normalised paths, and through their real location where they exist, so a link or a trailing
// "/" does not hide that two names are one folder.
bool IsSameOrInside(const std::string& path, const std::string& folder);
// The two texts name the same folder.
bool IsSameFolder(const std::string& a, const std::string& b);

}  // namespace korvane
