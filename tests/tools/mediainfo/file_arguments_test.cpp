// The names handed to mediainfo, and the report given back under the file's own name.

#include "file_arguments.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace korvane::mediainfo {
namespace {

// Hands RestoreFileNames a literal report with two General sections, one under a /proc descriptor
// path and one under a plain path, and compares the whole text. The first section must get the
// full name, folder and stem of the real path back, while the second passes through unchanged. A
// last call repeats the first section's argument without its descriptor.
TEST(RestoreFileNames, GivesTheSectionOfAProcPathItsRealName) {
    FileArgument byProc{"/films/caf\xe9.mkv", "/proc/42/fd/3", 3};
    const FileArgument plain{"/films/b.mkv", "/films/b.mkv", -1};
    const std::string report =
        "General\n"
        "Complete name                    : /proc/42/fd/3\n"
        "Folder name                      : /proc/42/fd\n"
        "File name extension              : 3\n"
        "File name                        : 3\n"
        "FileExtension_Invalid            : mkv mk3d mka mks\n"
        "Format                           : Matroska\n"
        "\n"
        "General\n"
        "Complete name                    : /films/b.mkv\n"
        "File name                        : b\n";
    // The FileExtension_Invalid line has to go from the first section: it judged the name "3", and
    // the restored .mkv is in its own list.
    EXPECT_EQ(RestoreFileNames(report, {byProc, plain}),
              "General\n"
              "Complete name                    : /films/caf\xe9.mkv\n"
              "Folder name                      : /films\n"
              "File name extension              : caf\xe9.mkv\n"
              "File name                        : caf\xe9\n"
              "Format                           : Matroska\n"
              "\n"
              "General\n"
              "Complete name                    : /films/b.mkv\n"
              "File name                        : b\n");
    byProc.descriptor = -1;  // not passed by /proc: nothing to restore
    EXPECT_EQ(RestoreFileNames(report, {byProc}), report);
}

}  // namespace
}  // namespace korvane::mediainfo
