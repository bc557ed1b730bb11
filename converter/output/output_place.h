#pragma once

#include <string>

namespace korvane {

// Moves a complete output from the job's private folder (staging, in the destination folder)
// to the folder of destfilename: every file and folder in it but the folder's lock and hidden
// names. A file replaces one of the same name at once; a folder (an AVCHD tree) that is there
// is first moved into the private folder, which goes when the job ends. Nothing is copied:
// both lie on one file system. False when an entry could not be moved.
bool PlaceOutput(const std::string& staging, const std::string& destfilename);

}  // namespace korvane
