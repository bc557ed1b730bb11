#pragma once

#include <string>
#include <string_view>

namespace korvane {

// A job's private work folder inside the chosen temp folder: made with mkdtemp (mode 0700,
// owned by the user), it holds every temp file of the job, so that no temp name can ever be a
// file of the user's, whatever the temp, source and destination folders are. An advisory lock
// on a file inside marks it as owned by a running korvane; the folder is removed whole when the
// job ends, or by a later job once its owner has died.
class WorkFolder {
  public:
    WorkFolder() = default;
    ~WorkFolder() { remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes a fresh folder in tempfolder and takes its lock. False when it cannot.
    bool create(const std::string& tempfolder);
    // The folder's path; empty before create and after remove.
    const std::string& path() const { return path_; }
    // Removes the folder with everything in it (links removed, never followed) and drops the
    // lock. Safe to call more than once.
    void remove();

  private:
    std::string path_;
    int lock_ = -1;
};

// The name every work folder starts with (hidden, so that adding a folder to the queue never
// picks up a job's extracted or joined files) and the lock file inside it.
inline constexpr std::string_view kWorkFolderPrefix = ".korvane-work.";
inline constexpr std::string_view kWorkFolderLock = "korvane.lock";
// What the lock file of every work folder holds: the mark that tells korvane's folder from a
// folder of the user's that merely bears such a name.
inline constexpr std::string_view kWorkFolderSignature = "korvane work folder\n";

// Removes the work folders in tempfolder that belong to this user, whose lock file holds
// korvane's signature and whose lock nobody holds: what a job that was killed left behind.
// Folders of running jobs (this process's or another korvane's) stay, and so does every folder
// without that proof, whatever its name and age. Returns how many were removed.
int RemoveStaleWorkFolders(const std::string& tempfolder);

}  // namespace korvane
