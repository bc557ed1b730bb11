#pragma once

#include <string>
#include <vector>

#include "converter/queue/job_queue.h"

namespace korvane {

// Folders a tree deletion must never take away: the destination and the temp folder of the
// job (so never the output), and the program's own folder. A folder that holds one of them is
// emptied of everything else and stays.
struct KeptFolders {
    std::vector<std::string> folders;
};

// Removes a folder with the files and subfolders in it, ignoring failures. It never follows a
// symbolic link (a link is removed, not what it points at), never crosses into another file
// system mounted below the folder, never leaves the folder it was given, and leaves hidden
// entries (names starting with ".") in place, which keeps their folders. Nothing happens to a
// folder that is, or lies inside, one of the kept folders, nor to "/" or the home folder.
void deltree(const std::string& FolderPath, const KeptFolders& kept);

// Deletes the sources of the finished job fileid when the job asked for it (column 11) and
// ended "Completed" or "Skipped": the source, its external ".srt" subtitle (when the job loaded
// subtitles from a file), the other volumes of a RAR set, the other segments of a TS recording
// and, in Directory mode, the whole source folder once every job queued from it has succeeded.
// A source inside the destination folder is never deleted. Silent: failures are ignored.
// programFolder is where the process moves when its current folder is about to go.
void dodelete(JobQueue& queue, const std::string& fileid, const std::string& programFolder);

// The files dodelete would remove for this source (the folder of Directory mode aside), the
// ones that exist; for tests and for telling the user.
std::vector<std::string> SourceFilesOf(const std::string& F, bool subtitleFromFile);

}  // namespace korvane
